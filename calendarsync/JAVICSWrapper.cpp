#include "calendarsync/JAVICSWrapper.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVEntityNaming.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JXDataAgendakitSync.h"
#include "calendarsync/ZULObfuscate.h"
#include "platform/foundation/Uuid.h"
#include "platform/log/Format.h"
#include "platform/log/Logger.h"
#include "platform/regionallog/RegionalLog.h"

#include <utility>

static constexpr const char* kAgendaFlowLogger = "watch.agendaflow";

JAVICSWrapper::JAVICSWrapper() : syncId_(platform::Uuid::random().string()) {}

JAVICSWrapper::JAVICSWrapper(std::string syncId) : syncId_(std::move(syncId)) {}

void JAVICSWrapper::setSyncId(const std::optional<std::string>& syncId) {
    if (!syncId) {
        JAVDaemonLog().error("Attempt to set a nil sync id politely ignored.");
        return;
    }
    syncId_ = *syncId;
}

std::optional<platform::Data> JAVICSWrapper::ICSData() const {
    std::lock_guard lock(icsMutex_);
    if (plainICS_)
        return plainICS_;
    if (!zICSData_)
        return std::nullopt;
    return JAVFluff(*zICSData_);
}

void JAVICSWrapper::setICSData(std::optional<platform::Data> data) {
    std::lock_guard lock(icsMutex_);
    plainICS_ = std::move(data);
    zICSData_.reset();
}

const std::optional<platform::Data>& JAVICSWrapper::zICSData() const {
    std::lock_guard lock(icsMutex_);
    if (plainICS_) {
        zICSData_ = JAVSqueeze(*plainICS_);
        plainICS_.reset();
    }
    return zICSData_;
}

JAVICSWrapperMetadata&
JAVICSWrapper::propertiesForCalendarItemIdentifier(const std::string& identifier) {
    auto& slot = properties_[identifier];
    if (!slot)
        slot = std::make_shared<JAVICSWrapperMetadata>();
    return *slot;
}

void JAVICSWrapper::setMetadata(std::shared_ptr<JAVICSWrapperMetadata> metadata,
                                const std::optional<std::string>& identifier) {
    if (!metadata || !identifier)
        return;
    properties_[*identifier] = std::move(metadata);
}

void JAVICSWrapper::enumerateCalendarItemIdentifiersUsingBlock(
    const std::function<void(const std::string&)>& block) const {
    std::vector<std::string> identifiers;
    for (const auto& entry : properties_)
        identifiers.push_back(entry.first);
    for (const auto& identifier : identifiers)
        block(identifier);
}

std::vector<std::shared_ptr<JAVICSWrapperMetadata>> JAVICSWrapper::ICSWrapperMetadata() const {
    std::vector<std::shared_ptr<JAVICSWrapperMetadata>> all;
    for (const auto& entry : properties_)
        all.push_back(entry.second);
    return all;
}

#define JAV_STRING_ACCESSORS(Name, member)                                                         \
    void JAVICSWrapper::set##Name(std::optional<std::string> v, const std::string& id) {           \
        propertiesForCalendarItemIdentifier(id).member = std::move(v);                             \
    }                                                                                              \
    std::optional<std::string> JAVICSWrapper::member##ForIdentifier(const std::string& id) {       \
        return propertiesForCalendarItemIdentifier(id).member;                                     \
    }
JAV_STRING_ACCESSORS(SelfAttendeeEmail, selfAttendeeEmail)
JAV_STRING_ACCESSORS(SelfAttendeeUUID, selfAttendeeUUID)
JAV_STRING_ACCESSORS(SelfOrganizerEmail, selfOrganizerEmail)
JAV_STRING_ACCESSORS(SelfOrganizerUUID, selfOrganizerUUID)
JAV_STRING_ACCESSORS(ExternalID, externalID)
#undef JAV_STRING_ACCESSORS

void JAVICSWrapper::setInvitationStatus(uint32_t status, const std::string& id) {
    propertiesForCalendarItemIdentifier(id).invitationStatus = int32_t(status);
}

std::optional<uint32_t> JAVICSWrapper::invitationStatusForIdentifier(const std::string& id) {
    return uint32_t(propertiesForCalendarItemIdentifier(id).invitationStatus);
}

void JAVICSWrapper::setAttendeeStatus(int32_t status, const std::string& id) {
    propertiesForCalendarItemIdentifier(id).attendeeStatus = status;
}

int32_t JAVICSWrapper::attendeeStatusForIdentifier(const std::string& id) {
    return propertiesForCalendarItemIdentifier(id).attendeeStatus;
}

void JAVICSWrapper::setCalInvitationChangePropertyFlags(uint32_t flags, const std::string& id) {
    propertiesForCalendarItemIdentifier(id).calInvitationChangePropertyFlags = flags;
}

uint32_t JAVICSWrapper::calInvitationChangedPropertyFlagsForIdentifier(const std::string& id) {
    return propertiesForCalendarItemIdentifier(id).calInvitationChangePropertyFlags;
}

int32_t JAVICSWrapper::entityTypeForCalendarItemWithIdentifier(const std::string& id) {
    return propertiesForCalendarItemIdentifier(id).entityType;
}

std::string JAVICSWrapper::description() const {
    using platform::log::format;
    const void* self = this;
    std::string calendar = calendarIdentifier ? calendarIdentifier->description() : "(null)";
    if (calendarItemCount != 1)
        return format("<%@ %p, calendarIdentifier = %@; oldCalendarIdentifier = %@; count = %@>",
                      "JAVICSWrapper", self, calendar, oldCalendarIdentifier, calendarItemCount);
    if (title)
        return format("<%@ %p; identifier=%@; calendarIdentifier=%@; oldCalendarIdentifier=%@; "
                      "title='%@'>",
                      "JAVICSWrapper", self, syncId_, calendar, oldCalendarIdentifier,
                      ZULObfuscate(title));
    return format("<%@ %p; identifier=%@; calendarIdentifier=%@; oldCalendarIdentifier=%@>",
                  "JAVICSWrapper", self, syncId_, calendar, oldCalendarIdentifier);
}

// ---- Building ---------------------------------------------------------------------------------

static bool isEvent(const CalCalendarItemRef& item) {
    return CalEntityGetType(item) == kCalEntityTypeEvent;
}

static bool hasLocationAlarm(const CalCalendarItemRef& task) {
    for (const auto& alarm : CalCalendarItemCopyAlarms(task))
        if (CalAlarmHasLocation(alarm))
            return true;
    return false;
}

static void logReminderLocation() {
    auto logger = kc_jasmora_logger_create(kAgendaFlowLogger);
    if (auto handle = getKCJasmoraOsLogHandle(logger.get()))
        handle->info("Read in location for a reminder");
    kc_jasmora_logger_destroy(std::move(logger));
}

std::shared_ptr<JAVICSWrapper>
JAVICSWrapper::wrapperForCalendarItem(const CalCalendarItemRef& item,
                                      const IdentifierSet* needsInvite,
                                      const JAVEventStore* eventStore) {
    if (!item)
        return nullptr;
    auto uid = CalCalendarItemCopyUniqueIdentifier(item);
    CalCalendarItemRef wrapped = item;
    CalEventRef seriesMaster;
    bool reminderWithLocation = false;
    if (isEvent(item) && CalEventIsDetached(item)) {
        if (auto master = CalEventCopyOriginalEvent(item)) {
            JAVDaemonLog().notice(
                "Entity with identifier %{public}@ is detached, master identifier is %@", uid,
                CalCalendarItemCopyUniqueIdentifier(master));
            wrapped = master;
            seriesMaster = master;
        } else {
            JAVDaemonLog().notice(
                "Entity with identifier %{public}@ is detached, but can't get master", uid);
        }
    } else if (isEvent(item) && CalEventIsRecurring(item)) {
        JAVDaemonLog().notice("Entity with identifier %{public}@ is master for a recurring series",
                              uid);
        seriesMaster = item;
    } else if (CalEntityGetType(item) == kCalEntityTypeTask) {
        reminderWithLocation = hasLocationAlarm(item);
        if (reminderWithLocation)
            logReminderLocation();
    }
    bool sendAllProperties = !(eventStore && isEvent(wrapped));

    // Known before the wrapper is made: a random one would only be drawn to be replaced.
    auto syncId = JAVCopyUniqueIdentifierForEntity(wrapped);
    auto wrapper =
        syncId ? std::make_shared<JAVICSWrapper>(*syncId) : std::make_shared<JAVICSWrapper>();
    wrapper->isReminderWithLocation = reminderWithLocation;
    auto calendar = CalCalendarItemCopyCalendar(wrapped);
    wrapper->calendarIdentifier = JAVCalendarID::initWithCalendar(calendar);
    wrapper->calendarItemCount = 1;
    wrapper->setProperties({wrapped}, needsInvite, sendAllProperties, eventStore, calendar,
                           nullptr);
    if (seriesMaster) {
        auto detached = CalEventCopyDetachedEvents(seriesMaster);
        for (const auto& occurrence : detached)
            JAVDaemonLog().notice("Handling detached event with identifier %{public}@",
                                  CalCalendarItemCopyUniqueIdentifier(occurrence));
        if (!detached.empty())
            wrapper->setProperties(detached, needsInvite, sendAllProperties, nullptr, nullptr,
                                   seriesMaster);
    }
    if (sendAllProperties) {
        auto ics = CalCreateiCalendarDataWithoutLineFoldingFromCalEntities({wrapped});
        if (platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug))
            JAVICSLog().debug("Adding ICS to wrapper to send: %{public}@",
                              ZULObfuscate(std::string(ics.begin(), ics.end())));
        wrapper->setICSData(std::move(ics));
    }
    if (!syncId)
        wrapper->setSyncId(syncId); // says it keeps the random one
    wrapper->title = CalCalendarItemCopySummary(wrapped);
    return wrapper;
}

std::vector<std::shared_ptr<JAVICSWrapper>> JAVICSWrapper::wrappersForCalendarItems(
    const std::vector<CalCalendarItemRef>& items, const CalDatabaseRef& database,
    const IdentifierSet* needsInvite, const JAVEventStore* eventStore) {
    std::vector<std::shared_ptr<JAVICSWrapper>> wrappers;
    if (!database)
        return wrappers;
    for (const auto& item : items)
        if (auto wrapper = wrapperForCalendarItem(item, needsInvite, eventStore))
            wrappers.push_back(std::move(wrapper));
    return wrappers;
}

void JAVICSWrapper::setProperties(const std::vector<CalCalendarItemRef>& items,
                                  const IdentifierSet* needsInvite, bool sendAllProperties,
                                  const JAVEventStore* eventStore, const CalCalendarRef& calendar,
                                  const CalEventRef& originalEvent) {
    for (const auto& item : items) {
        auto identifier = originalEvent ? JAVCreateCanonicalUniqueIdentifier(item, originalEvent)
                                        : CalCalendarItemCopyUniqueIdentifier(item);
        if (!identifier) {
            JAVDaemonLog().debug("Can't create canonical unique identifier for event %{public}@. "
                                 "Identifier returned by CalCalendarItemCopyUniqueIdentifier is "
                                 "%{public}@",
                                 ZULObfuscate(CalCalendarItemCopySummary(item)),
                                 CalCalendarItemCopyUniqueIdentifier(item));
            continue;
        }
        propertiesForCalendarItemIdentifier(*identifier).entityType = CalEntityGetType(item);
        if (sendAllProperties)
            setAllProperties(item, *identifier, needsInvite, eventStore, calendar);
        else
            setMinimalProperties(item, *identifier);
    }
}

void JAVICSWrapper::setAllProperties(const CalCalendarItemRef& item, const std::string& identifier,
                                     const IdentifierSet* needsInvite,
                                     const JAVEventStore* eventStore,
                                     const CalCalendarRef& calendar) {
    auto& metadata = propertiesForCalendarItemIdentifier(identifier);
    CalAttendeeRef attendee;
    CalOrganizerRef organizer;
    CalCalendarItemCopySelfAttendeeAndOrganizer(item, &attendee, &organizer);
    if (attendee) {
        metadata.attendeeStatus = CalAttendeeGetStatus(attendee);
        metadata.selfAttendeeEmail = CalAttendeeCopyEmailAddress(attendee);
        metadata.selfAttendeeUUID = CalAttendeeCopyAddress(attendee);
        JAVDaemonLog().notice("self attendee email = %{public}@, uuid = %{public}@ for event with "
                              "identifier %{public}@",
                              ZULObfuscate(metadata.selfAttendeeEmail),
                              ZULObfuscate(metadata.selfAttendeeUUID), identifier);
    }
    if (organizer && CalOrganizerIsSelf(organizer)) {
        metadata.selfOrganizerEmail = CalOrganizerCopyEmailAddress(organizer);
        metadata.selfOrganizerUUID = CalOrganizerCopyAddress(organizer);
        JAVDaemonLog().notice("organizer is self: email = %{public}@, uuid = %{public}@ for event "
                              "with identifier %{public}@",
                              ZULObfuscate(metadata.selfOrganizerEmail),
                              ZULObfuscate(metadata.selfOrganizerUUID), identifier);
    }
    if (isEvent(item)) {
        metadata.calInvitationChangePropertyFlags =
            uint32_t(CalEventGetInvitationChangedProperties(item));
        JAVDaemonLog().debug("invitationChangedPropertyFlags = 0x%08x",
                             metadata.calInvitationChangePropertyFlags);
        if (needsInvite && needsInvite->count(identifier))
            metadata.invitationStatus = CalEventGetInvitationStatus(item);
    }
    if (auto externalID = CalCalendarItemCopyExternalID(item)) {
        metadata.externalID = externalID;
        JAVDaemonLog().notice(
            "saving externalID %{public}@ in metadata for event with identifier %{public}@",
            ZULObfuscate(externalID), identifier);
    } else {
        JAVDaemonLog().debug("No externalID for event with identifier %{public}@", identifier);
    }
    if (!calendar)
        return;
    if (!eventStore) {
        oldCalendarIdentifier = CalCalendarCopyUUID(calendar);
        return;
    }
    if (auto mapped = eventStore->calendarIdentifierInRowMappingForEventOrTask(item))
        oldCalendarIdentifier = mapped;
    else if (!eventStore->hasRowMappingForEntity(item))
        oldCalendarIdentifier = CalCalendarCopyUUID(calendar);
}

void JAVICSWrapper::setMinimalProperties(const CalCalendarItemRef& item,
                                         const std::string& identifier) {
    if (CalEntityGetType(item) == kCalEntityTypeTask) {
        if (auto completed = CalTaskCopyCompletionDate(item)) {
            taskCompleted = true;
            taskCompletionDate = *completed;
            JAVDaemonLog().notice("Setting task with identifier %{public}@ as completed, "
                                  "completion date is %{public}@",
                                  identifier, *completed);
        }
        return;
    }
    if (!isEvent(item))
        return;
    if (auto attendee = CalCalendarItemCopySelfAttendee(item)) {
        int32_t status = CalAttendeeGetStatus(attendee);
        propertiesForCalendarItemIdentifier(identifier).attendeeStatus = status;
        JAVDaemonLog().notice("self attendee status is 0x%08x for event with identifier %{public}@",
                              status, identifier);
    }
}
