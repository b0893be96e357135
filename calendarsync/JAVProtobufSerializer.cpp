#include "calendarsync/JAVProtobufSerializer.h"

#include "calendarsync/JAVCalendarWrapper.h"
#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVDeletionWrapper.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVStoreWrapper.h"
#include "calendarsync/ZULObfuscate.h"
#include "calendarsync/protobuf/JAVPBProtoBuffMessage.h"
#include "platform/regionallog/RegionalLog.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

using namespace calendarsync;
using Metadata = JAVICSWrapperMetadata;

static constexpr const char* kAgendaFlowLogger = "watch.agendaflow";

static std::atomic<uint32_t> packetCounter{0};
static std::once_flag packetCounterSeeded;

static uint32_t nextPacketNumber() {
    std::call_once(packetCounterSeeded, [] { packetCounter.store(arc4random()); });
    return packetCounter.fetch_add(1) + 1;
}

void JAVProtobufSerializer::setPacketCounterForTesting(uint32_t value) {
    std::call_once(packetCounterSeeded, [] {});
    packetCounter.store(value);
}

static const char* className(const platform::kz::KZChange& change) {
    if (dynamic_cast<const JAVStoreWrapper*>(&change))
        return "JAVStoreWrapper";
    if (dynamic_cast<const JAVCalendarWrapper*>(&change))
        return "JAVCalendarWrapper";
    if (dynamic_cast<const JAVICSWrapper*>(&change))
        return "JAVICSWrapper";
    if (dynamic_cast<const JAVDeletionWrapper*>(&change))
        return "JAVDeletionWrapper";
    return typeid(change).name();
}

// ---- URLs ---------------------------------------------------------------------------------

// A URL has a scheme ("mailto:", "https:") and no blank or control character; anything else
// reads as no URL.
static std::optional<std::string> parsedURL(const std::optional<std::string>& text) {
    if (!text || text->empty() || !std::isalpha(static_cast<unsigned char>((*text)[0])))
        return std::nullopt;
    size_t colon = text->find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = (*text)[i];
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    for (unsigned char c : *text)
        if (c <= ' ' || c == 0x7f)
            return std::nullopt;
    return text;
}

// ---- Store records ------------------------------------------------------------------------

static std::shared_ptr<JAVPBStoreAttributes> toMessage(const JAVStoreAttributes* model) {
    auto pb = std::make_shared<JAVPBStoreAttributes>();
    JAVStoreAttributes empty;
    const JAVStoreAttributes& m = model ? *model : empty;
    pb->setName(m.name);
    if (m.defaultAlarmOffset)
        pb->setDefaultAlarmOffset(uint32_t(*m.defaultAlarmOffset));
    pb->setType(uint32_t(m.type));
    pb->setIsEnabled(m.isEnabled);
    pb->setIsFacebook(m.isFacebook);
    pb->setUsesSelfAttendee(m.usesSelfAttendee);
    pb->setConstraintsDescriptionPath(m.constraintsDescriptionPath);
    pb->setExternalID(m.externalID);
    pb->setExternalModificationTag(m.externalModificationTag);
    pb->setCreatorBundleID(m.creatorBundleID);
    pb->setCreatorCodeSigningIdentity(m.creatorCodeSigningIdentity);
    pb->setAccountPersistentID(m.accountPersistentID);
    pb->setSupportsSharedCalendars(m.supportsSharedCalendars);
    pb->setAllowsTasks(m.allowsTasks);
    pb->setAllowsEvents(m.allowsEvents);
    pb->setAllowsCalendarAddDeleteModify(m.allowsCalendarAddDeleteModify);
    pb->setOnlyCreatorCanModify(m.onlyCreatorCanModify);
    pb->setSnoozeAlarmRequiresDetach(m.snoozeAlarmRequiresDetach);
    pb->setSupportsAlarmAcknowledgedDate(m.supportsAlarmAcknowledgedDate);
    pb->setIsLocalStore(m.isLocalStore);
    return pb;
}

// The offset is a signed 32-bit number on both ends: its bits are read back as such, so a
// negative offset stays negative.
static std::shared_ptr<JAVStoreAttributes> fromMessage(const JAVPBStoreAttributes* pb) {
    auto m = std::make_shared<JAVStoreAttributes>();
    if (!pb)
        return m;
    m->name = pb->name();
    if (pb->hasDefaultAlarmOffset())
        m->defaultAlarmOffset = int32_t(pb->defaultAlarmOffset());
    m->type = int32_t(pb->type());
    m->isEnabled = pb->isEnabled();
    m->isFacebook = pb->isFacebook();
    m->usesSelfAttendee = pb->usesSelfAttendee();
    m->constraintsDescriptionPath = pb->constraintsDescriptionPath();
    m->externalID = pb->externalID();
    m->externalModificationTag = pb->externalModificationTag();
    m->creatorBundleID = pb->creatorBundleID();
    m->creatorCodeSigningIdentity = pb->creatorCodeSigningIdentity();
    m->accountPersistentID = pb->accountPersistentID();
    m->supportsSharedCalendars = pb->supportsSharedCalendars();
    m->allowsTasks = pb->allowsTasks();
    m->allowsEvents = pb->allowsEvents();
    m->allowsCalendarAddDeleteModify = pb->allowsCalendarAddDeleteModify();
    m->onlyCreatorCanModify = pb->onlyCreatorCanModify();
    m->snoozeAlarmRequiresDetach = pb->snoozeAlarmRequiresDetach();
    m->supportsAlarmAcknowledgedDate = pb->supportsAlarmAcknowledgedDate();
    m->isLocalStore = pb->isLocalStore();
    return m;
}

static void fillStore(JAVPBProtoBuffMessage& envelope, const JAVStoreWrapper& wrapper) {
    auto pb = std::make_shared<JAVPBStoreWrapper>();
    pb->setAttributes(toMessage(wrapper.attributes().get()));
    envelope.setStoreWrapper(pb);
}

static std::shared_ptr<JAVStoreWrapper> storeFrom(const JAVPBStoreWrapper& pb) {
    return JAVStoreWrapper::initWithAttributes(fromMessage(pb.attributes().get()));
}

// ---- Calendar records ---------------------------------------------------------------------

// Fields of the same name and type on both sides.
#define JAV_CALENDAR_SAME_FIELDS(X)                                                            \
    X(title, Title) X(isReadonly, IsReadonly) X(isHidden, IsHidden)                            \
    X(isImmutable, IsImmutable) X(isInbox, IsInbox)                                            \
    X(isNotificationsCollection, IsNotificationsCollection)                                    \
    X(isSharingInvitation, IsSharingInvitation) X(isSubscribed, IsSubscribed)                  \
    X(isFamilyCalendar, IsFamilyCalendar) X(isIgnoringEventAlerts, IsIgnoringEventAlerts)      \
    X(isIgnoringSharedCalendarNotifications, IsIgnoringSharedCalendarNotifications)            \
    X(isSchedulingProhibited, IsSchedulingProhibited)                                          \
    X(isDefaultCalendarForStore, IsDefaultCalendarForStore) X(type, Type) X(digest, Digest)    \
    X(symbolicColorName, SymbolicColorName) X(colorString, ColorString)                        \
    X(displayOrder, DisplayOrder) X(sharedOwnerName, SharedOwnerName)                          \
    X(sharedOwnerAddress, SharedOwnerAddress) X(canBePublished, CanBePublished)                \
    X(canBeShared, CanBeShared) X(isPublished, IsPublished) X(externalID, ExternalID)          \
    X(externalIdentificationTag, ExternalIdentificationTag) X(syncToken, SyncToken)            \
    X(externalModificationTag, ExternalModificationTag)                                        \
    X(externalRepresentation, ExternalRepresentation) X(hasBeenAlerted, HasBeenAlerted)        \
    X(notes, Notes) X(subCalAccountID, SubCalAccountID) X(pushKey, PushKey)                    \
    X(selfIdentityDisplayName, SelfIdentityDisplayName) X(selfIdentityEmail, SelfIdentityEmail) \
    X(selfIdentityFirstName, SelfIdentityFirstName)                                            \
    X(selfIdentityLastName, SelfIdentityLastName)                                              \
    X(ownerIdentityDisplayName, OwnerIdentityDisplayName)                                      \
    X(ownerIdentityEmail, OwnerIdentityEmail) X(ownerIdentityFirstName, OwnerIdentityFirstName) \
    X(ownerIdentityLastName, OwnerIdentityLastName)

static std::shared_ptr<JAVPBCalendarAttributes> toMessage(const JAVCalendarAttributes& m) {
    auto pb = std::make_shared<JAVPBCalendarAttributes>();
#define X(name, Name) pb->set##Name(m.name);
    JAV_CALENDAR_SAME_FIELDS(X)
#undef X
    pb->setUUID(m.UUID);
    pb->setIsHolidayCalendar(m.isHolidyCalendar);
    pb->setPublishedURLString(m.publishedURL);
    pb->setSelfIdentityAddressString(m.selfIdentityAddress);
    pb->setOwnerIdentityAddressString(m.ownerIdentityAddress);
    pb->setSharingStatus(uint64_t(uint32_t(m.sharingStatus)));
    pb->setSupportedEntityTypes(uint64_t(uint32_t(m.supportedEntityTypes)));
    pb->setInvitationStatus(uint64_t(uint32_t(m.invitationStatus)));
    pb->setSharingInvitationResponse(uint64_t(int64_t(m.sharingInvitationResponse)));
    return pb;
}

static std::shared_ptr<JAVCalendarAttributes> fromMessage(const JAVPBCalendarAttributes& pb) {
    auto m = std::make_shared<JAVCalendarAttributes>();
#define X(name, Name) m->name = pb.name();
    JAV_CALENDAR_SAME_FIELDS(X)
#undef X
    m->UUID = pb.uUID();
    m->isHolidyCalendar = pb.isHolidayCalendar();
    m->publishedURL = parsedURL(pb.publishedURLString());
    m->selfIdentityAddress = parsedURL(pb.selfIdentityAddressString());
    m->ownerIdentityAddress = parsedURL(pb.ownerIdentityAddressString());
    m->sharingStatus = int32_t(uint32_t(pb.sharingStatus()));
    m->supportedEntityTypes = int32_t(uint32_t(pb.supportedEntityTypes()));
    m->invitationStatus = int32_t(uint32_t(pb.invitationStatus()));
    m->sharingInvitationResponse = int32_t(uint32_t(pb.sharingInvitationResponse()));
    return m;
}
#undef JAV_CALENDAR_SAME_FIELDS

static void fillCalendar(JAVPBProtoBuffMessage& envelope, const JAVCalendarWrapper& wrapper) {
    auto pb = std::make_shared<JAVPBCalendarWrapper>();
    auto storeID = std::make_shared<JAVPBStoreID>();
    if (const auto& id = wrapper.storeIdentifier()) {
        if (id->isLocalStore())
            storeID->setIsLocalStore(true);
        else
            storeID->setPersistentID(id->persistentID());
    }
    pb->setStoreIdentifier(storeID);
    pb->setCalendarIdentifier(wrapper.calendarIdentifier);
    if (wrapper.attributes())
        pb->setAttributes(toMessage(*wrapper.attributes()));
    pb->setIsDefaultTaskCalendar(wrapper.isDefaultTaskCalendar);
    pb->setIsDefaultEventCalendar(wrapper.isDefaultEventCalendar);
    pb->setOldCalendarIdentifier(wrapper.oldCalendarIdentifier);
    envelope.setCalendarWrapper(pb);
}

static std::shared_ptr<JAVCalendarWrapper> calendarFrom(const JAVPBCalendarWrapper& pb) {
    std::optional<std::string> persistentID;
    bool isLocal = false;
    if (const auto& id = pb.storeIdentifier()) {
        persistentID = id->persistentID();
        isLocal = id->isLocalStore();
    }
    auto attributes = pb.attributes() ? fromMessage(*pb.attributes()) : nullptr;
    auto wrapper = JAVCalendarWrapper::initWithStoreIdentifier(
        JAVStoreID::initWithPersistentID(persistentID, isLocal), attributes,
        pb.calendarIdentifier());
    wrapper->isDefaultTaskCalendar = pb.isDefaultTaskCalendar();
    wrapper->isDefaultEventCalendar = pb.isDefaultEventCalendar();
    return wrapper;
}

// ---- ICS records --------------------------------------------------------------------------

struct ChangeFlagRow {
    uint32_t bit;
    bool (JAVPBICSWrapperMetadata::*get)() const;
    bool (JAVPBICSWrapperMetadata::*has)() const;
    void (JAVPBICSWrapperMetadata::*set)(bool);
};

static constexpr ChangeFlagRow kChangeFlags[] = {
    {Metadata::kDateChanged, &JAVPBICSWrapperMetadata::invitationChangedPropertyFlagDate,
     &JAVPBICSWrapperMetadata::hasInvitationChangedPropertyFlagDate,
     &JAVPBICSWrapperMetadata::setInvitationChangedPropertyFlagDate},
    {Metadata::kTimeChanged, &JAVPBICSWrapperMetadata::invitationChangedPropertyFlagTime,
     &JAVPBICSWrapperMetadata::hasInvitationChangedPropertyFlagTime,
     &JAVPBICSWrapperMetadata::setInvitationChangedPropertyFlagTime},
    {Metadata::kTitleChanged, &JAVPBICSWrapperMetadata::invitationChangedPropertyFlagTitle,
     &JAVPBICSWrapperMetadata::hasInvitationChangedPropertyFlagTitle,
     &JAVPBICSWrapperMetadata::setInvitationChangedPropertyFlagTitle},
    {Metadata::kLocationChanged, &JAVPBICSWrapperMetadata::invitationChangedPropertyFlagLocation,
     &JAVPBICSWrapperMetadata::hasInvitationChangedPropertyFlagLocation,
     &JAVPBICSWrapperMetadata::setInvitationChangedPropertyFlagLocation},
    {Metadata::kAttendeeComment,
     &JAVPBICSWrapperMetadata::invitationChangedPropertyFlagAttendeeComment,
     &JAVPBICSWrapperMetadata::hasInvitationChangedPropertyFlagAttendeeComment,
     &JAVPBICSWrapperMetadata::setInvitationChangedPropertyFlagAttendeeComment},
    {Metadata::kAttendeeStatusFlag,
     &JAVPBICSWrapperMetadata::invitationChangedPropertyFlagAttendeeStatus,
     &JAVPBICSWrapperMetadata::hasInvitationChangedPropertyFlagAttendeeStatus,
     &JAVPBICSWrapperMetadata::setInvitationChangedPropertyFlagAttendeeStatus},
};

static std::shared_ptr<JAVPBICSWrapperMetadata> metadataMessage(const Metadata& m, bool full) {
    auto pb = std::make_shared<JAVPBICSWrapperMetadata>();
    pb->setEntityType(uint64_t(int64_t(m.entityType)));
    if (!full) {
        pb->setAttendeeStatus(uint64_t(int64_t(m.attendeeStatus)));
        return pb;
    }
    pb->setSelfAttendeeEmail(m.selfAttendeeEmail);
    pb->setSelfAttendeeUUID(m.selfAttendeeUUID);
    pb->setSelfOrganizerEmail(m.selfOrganizerEmail);
    pb->setSelfOrganizerUUID(m.selfOrganizerUUID);
    pb->setExternalID(m.externalID);
    pb->setInvitationStatus(uint64_t(uint32_t(m.invitationStatus)));
    uint32_t flags = m.calInvitationChangePropertyFlags;
    for (const auto& row : kChangeFlags)
        ((*pb).*row.set)((flags & row.bit) != 0);
    return pb;
}

static void fillICS(JAVPBProtoBuffMessage& envelope, const JAVICSWrapper& model) {
    auto pb = std::make_shared<JAVPBICSWrapper>();
    auto calendarID = std::make_shared<JAVPBCalendarIdentifier>();
    if (model.calendarIdentifier) {
        calendarID->setIsDefaultLocalCalendar(model.calendarIdentifier->isDefaultLocalCalendar());
        calendarID->setIdentifier(model.calendarIdentifier->identifier());
    } else {
        calendarID->setIsDefaultLocalCalendar(false);
    }
    pb->setCalendarIdentifier(calendarID);
    pb->setSyncID(model.syncId());
    pb->setCalendarItemCount(uint32_t(model.calendarItemCount));
    if (model.taskCompleted)
        pb->setTaskCompletionDate(model.taskCompletionDate);
    auto ics = model.ICSData();
    bool full = ics.has_value();
    if (full) {
        pb->setICSData(std::move(ics));
        pb->setOldCalendarIdentifier(model.oldCalendarIdentifier);
        if (model.oldIdentifier) {
            pb->setOldIdentifier(model.oldIdentifier);
            pb->setNuevoIdentifier(model.nuevoIdentifier);
        }
    }
    std::map<std::string, std::shared_ptr<JAVPBICSWrapperMetadata>> collected;
    for (const auto& [id, metadata] : model.properties())
        if (metadata)
            collected[id] = metadataMessage(*metadata, full);
    for (auto& [key, value] : collected) {
        pb->addMetadataKeys(key);
        pb->addMetadataValues(value);
    }
    envelope.setICSWrapper(pb);
}

static std::shared_ptr<Metadata> metadataFrom(const std::string& key,
                                              const JAVPBICSWrapperMetadata& pb, bool full) {
    auto m = std::make_shared<Metadata>();
    m->identifier = key;
    m->entityType = int32_t(uint32_t(pb.entityType()));
    if (!full) {
        m->attendeeStatus = int32_t(uint32_t(pb.attendeeStatus()));
        return m;
    }
    m->selfAttendeeEmail = pb.selfAttendeeEmail();
    m->selfAttendeeUUID = pb.selfAttendeeUUID();
    m->selfOrganizerEmail = pb.selfOrganizerEmail();
    m->selfOrganizerUUID = pb.selfOrganizerUUID();
    m->externalID = pb.externalID();
    m->invitationStatus = int32_t(uint32_t(pb.invitationStatus()));
    for (const auto& row : kChangeFlags)
        if ((pb.*row.has)() && (pb.*row.get)())
            m->calInvitationChangePropertyFlags |= row.bit;
    return m;
}

static std::shared_ptr<JAVICSWrapper> icsFrom(const JAVPBICSWrapper& pb) {
    std::optional<std::string> identifier;
    bool isDefaultLocal = false;
    if (const auto& id = pb.calendarIdentifier()) {
        identifier = id->identifier();
        isDefaultLocal = id->isDefaultLocalCalendar();
    }
    // The record's sync ID from the start: a random one is drawn only for a record without
    // one, which keeps it.
    const auto& syncID = pb.syncID();
    auto model =
        syncID ? std::make_shared<JAVICSWrapper>(*syncID) : std::make_shared<JAVICSWrapper>();
    model->calendarIdentifier = JAVCalendarID::initWithIdentifier(identifier, isDefaultLocal);
    model->calendarItemCount = int32_t(pb.calendarItemCount());
    if (!syncID)
        model->setSyncId(syncID); // refused, and logged
    if (pb.hasTaskCompletionDate()) {
        model->taskCompleted = true;
        model->taskCompletionDate = pb.taskCompletionDate();
    }
    bool full = pb.hasICSData();
    if (full) {
        model->setICSData(pb.iCSData());
        if (pb.hasOldCalendarIdentifier())
            model->oldCalendarIdentifier = pb.oldCalendarIdentifier();
        if (pb.hasOldIdentifier()) {
            model->oldIdentifier = pb.oldIdentifier();
            model->nuevoIdentifier = pb.nuevoIdentifier();
        }
    }
    size_t keys = pb.metadataKeysCount();
    size_t values = pb.metadataValuesCount();
    if (keys != values)
        JAVDaemonLog().error("ICS wrapper %{public}@ has %lu metadata keys and %lu values; the "
                             "unpaired ones are ignored",
                             model->syncId(), (unsigned long)keys, (unsigned long)values);
    for (size_t i = 0; i < std::min(keys, values); ++i) {
        const auto& value = pb.metadataValuesAtIndex(i);
        if (!value)
            continue;
        const auto& key = pb.metadataKeysAtIndex(i);
        model->setMetadata(metadataFrom(key, *value, full), key);
    }
    return model;
}

// ---- Deletion records ---------------------------------------------------------------------

static void fillDeletion(JAVPBProtoBuffMessage& envelope, const JAVDeletionWrapper& wrapper) {
    auto pb = std::make_shared<JAVPBDeletionWrapper>();
    pb->setSyncId(wrapper.objectIdentifier());
    pb->setType(uint32_t(wrapper.type));
    pb->setCalendarIdentifier(wrapper.calendarIdentifier);
    envelope.setDeletionWrapper(pb);
}

static std::shared_ptr<JAVDeletionWrapper> deletionFrom(const JAVPBDeletionWrapper& pb) {
    return JAVDeletionWrapper::initWithIdentifier(pb.syncId(), pb.calendarIdentifier(),
                                                  int32_t(pb.type()));
}

// ---- The serializer -----------------------------------------------------------------------

static void logReminderWithLocation() {
    auto logger = kc_jasmora_logger_create(kAgendaFlowLogger);
    auto handle = getKCJasmoraOsLogHandle(logger.get());
    if (handle && platform::log::Logger::isEnabled(platform::log::Logger::Level::Info))
        handle->info("Sending reminder with location");
    kc_jasmora_logger_destroy(std::move(logger));
}

platform::Data JAVProtobufSerializer::dataFromChange(const platform::kz::KZChange& change) {
    JAVPBProtoBuffMessage envelope;
    uint32_t packet = nextPacketNumber();
    envelope.setPacketNumber(packet);
    // Per record: the class is named only for a line that is kept.
    if (platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug))
        JAVDaemonLog().debug("dataWithKZChange: serializing object of class: %@ S_PKT_NUM:%u",
                             className(change), packet);
    if (auto store = dynamic_cast<const JAVStoreWrapper*>(&change)) {
        fillStore(envelope, *store);
    } else if (auto calendar = dynamic_cast<const JAVCalendarWrapper*>(&change)) {
        fillCalendar(envelope, *calendar);
    } else if (auto ics = dynamic_cast<const JAVICSWrapper*>(&change)) {
        if (ics->isReminderWithLocation)
            logReminderWithLocation();
        fillICS(envelope, *ics);
    } else if (auto deletion = dynamic_cast<const JAVDeletionWrapper*>(&change)) {
        fillDeletion(envelope, *deletion);
    }
    return envelope.data();
}

static std::shared_ptr<platform::kz::KZChange> recordFrom(const JAVPBProtoBuffMessage& envelope) {
    if (envelope.storeWrapper())
        return storeFrom(*envelope.storeWrapper());
    if (envelope.calendarWrapper())
        return calendarFrom(*envelope.calendarWrapper());
    if (envelope.iCSWrapper())
        return icsFrom(*envelope.iCSWrapper());
    if (envelope.deletionWrapper())
        return deletionFrom(*envelope.deletionWrapper());
    return nullptr;
}

std::shared_ptr<platform::kz::KZChange>
JAVProtobufSerializer::changeFromData(const platform::Data& data, platform::kz::KZChangeType) {
    auto envelope = JAVPBProtoBuffMessage::initWithData(data);
    auto change = envelope ? recordFrom(*envelope) : nullptr;
    if (!change) {
        JAVDaemonLog().error("KZChangeWithData - unrecognized type: %{public}@",
                             ZULObfuscateDescribed([&]() -> std::optional<std::string> {
                                 if (!envelope)
                                     return std::nullopt;
                                 return envelope->description();
                             }));
        JAVDaemonLog().error("Could not create wrapper object");
        return nullptr;
    }
    if (platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug))
        JAVDaemonLog().debug("KZChangeWithData: returning object of type: %{public}@ R_PKT_NUM:%u",
                             className(*change), envelope->packetNumber());
    return change;
}

platform::Data
JAVProtobufSerializer::encodeKZChangeForBackwardCompatibility(const platform::kz::KZChange& change,
                                                              int64_t) {
    return dataFromChange(change);
}

std::shared_ptr<platform::kz::KZChange>
JAVProtobufSerializer::decodeChangeData(const platform::Data& data, int64_t,
                                        platform::kz::KZChangeType type) {
    return changeFromData(data, type);
}
