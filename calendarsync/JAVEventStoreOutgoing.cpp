// What the watch sends: the full and nightly selection and the models for a change set.
#include "calendarsync/JAVCalendarWrapper.h"
#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVDeletionWrapper.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVEventStoreFunctions.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVIsRunningOnWatch.h"
#include "calendarsync/JAVStoreWrapper.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeArray.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeSet.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "calendarsync/JAVSyncWindow.h"
#include "calendarsync/ZULObfuscate.h"
#include "platform/caldb/CalDatabaseReadSnapshot.h"
#include "platform/regionallog/RegionalLog.h"

static constexpr int kFilterFullSync = 1;
static constexpr int kFilterNightly = 2;

static bool isEvent(const CalEntityRef& e) {
    return CalEntityGetType(e) == kCalEntityTypeEvent;
}
static bool isTask(const CalEntityRef& e) {
    return CalEntityGetType(e) == kCalEntityTypeTask;
}

static std::optional<std::string> summaryOf(const CalCalendarItemRef& item) {
    return ZULObfuscate(CalCalendarItemCopySummary(item));
}

static bool hasPendingInvitationInFuture(const CalCalendarItemRef& item,
                                         const JAVSyncWindow& window) {
    return isEvent(item) && CalEventGetInvitationStatus(item) != kCalInvitationStatusNone &&
           window.eventInFuture(item);
}

static bool sameCalendar(const CalCalendarRef& a, const CalCalendarRef& b) {
    return a && b && CalCalendarGetUID(a) == CalCalendarGetUID(b);
}

static std::string recordIDText(const CalRecordIDRef& id) {
    return "<CalRecordID " + std::to_string(CalRecordIDGetEntityType(id)) + "/" +
           std::to_string(CalRecordIDGetRowID(id)) + ">";
}

static void append(JAVEventStore::Models& into, JAVEventStore::Models more) {
    into.insert(into.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
}

// ---- Entity mapping pass -----------------------------------------------------------------------

void JAVEventStore::startMappingEntities() {
    syncedEntityUniqueIdentifiers_.emplace();
}

void JAVEventStore::endMappingEntities() {
    syncedEntityUniqueIdentifiers_.reset();
}

bool JAVEventStore::shouldSendEntity(const CalEntityRef& entity) {
    if (!entity)
        return false;
    if (isEvent(entity))
        return shouldSendEvent(entity);
    if (isTask(entity)) {
        JAVDaemonLog().info("Selecting reminder \"%{public}@\"", summaryOf(entity));
        JAVDaemonLog().info("Completion: %{public}@", CalTaskCopyCompletionDate(entity));
    }
    return true;
}

bool JAVEventStore::shouldSendEvent(const CalEventRef& event) {
    auto own = CalCalendarItemCopyUniqueIdentifier(event);
    if (!own || own->empty()) {
        JAVDaemonLog().error(
            "shouldSendEntity: CalCalendarItemCopyUniqueIdentifier returned nil or empty string");
        return false;
    }
    // Hashed only for a line that is written: most events pass with none.
    auto summary = [&] { return summaryOf(event); };
    if (CalCalendarItemIsPhantomMaster(event)) {
        JAVDaemonLog().info("Entity with summary \"%{public}@\" and identifier %{public}@ is a "
                            "phantom master.  Ignoring.",
                            summary(), own);
        return false;
    }
    std::string identifier = *own;
    if (CalEventIsDetached(event)) {
        auto master = CalEventCopyOriginalEvent(event);
        auto masterID = master ? CalCalendarItemCopyUniqueIdentifier(master) : std::nullopt;
        if (masterID && !masterID->empty()) {
            JAVDaemonLog().info("Entity with summary \"%{public}@\" and identifier %{public}@ is "
                                "detached, master identifier is %{public}@",
                                summary(), own, masterID);
            identifier = *masterID;
        } else {
            JAVDaemonLog().info("Entity with summary \"%{public}@\" and identifier %{public}@ is "
                                "detached, but can't get master, so using the actual detached "
                                "event",
                                summary(), own);
        }
    }
    auto calendar = CalCalendarItemCopyCalendar(event);
    auto calendarUUID = calendar ? CalCalendarCopyUUID(calendar) : std::nullopt;
    if (!calendarUUID) {
        JAVDaemonLog().error(
            "No calendar for event with summary \"%{public}@\" and identifier %{public}@, event "
            "won't be tracked for sending duplicates, but we'll soldier on and likely fail "
            "somewhere later down the line.",
            summary(), own);
        return true;
    }
    if (!syncedEntityUniqueIdentifiers_)
        return true;
    auto& seen = (*syncedEntityUniqueIdentifiers_)[*calendarUUID];
    if (seen.count(identifier)) {
        JAVDaemonLog().info("Entity with summary \"%{public}@\" and identifier %{public}@ already "
                            "in set for calendar with identifier %{public}@, not sending again",
                            summary(), identifier, calendarUUID);
        return false;
    }
    if (platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug))
        JAVDaemonLog().debug("Entity with summary \"%{public}@\" and identifier %{public}@ not in "
                             "set for calendar with identifier %{public}@, adding",
                             summary(), identifier, calendarUUID);
    seen.insert(identifier);
    return true;
}

// ---- Full and nightly selection ----------------------------------------------------------------

bool JAVEventStore::acceptedByFilter(int filter, const CalCalendarItemRef& item) {
    if (filter == kFilterFullSync)
        return shouldSendEntity(item) && JAVCalendarItemIsSyncable(item);
    if (filter == kFilterNightly) // items of native stores stay out here too
        return !_hasRowMappingForEntity(item) && shouldSendEntity(item) &&
               JAVCalendarItemIsSyncable(item);
    return false;
}

void JAVEventStore::selectItems(const std::vector<CalEntityRef>& items, int filter,
                                const JAVSyncWindow& window, std::vector<CalEntityRef>& into) {
    for (const auto& item : items) {
        if (window.eventInWindow(item) && acceptedByFilter(filter, item))
            into.push_back(item);
        CalDatabaseReset(database_);
    }
}

std::shared_ptr<JAVChangeArray>
JAVEventStore::allItemsWithEventFilter(int filter, const std::shared_ptr<JAVSyncWindow>& window) {
    JAVDaemonLog().info("%{public}@", "allItemsWithEventFilter:taskWindow:");
    auto flow = kc_jasmora_logger_create("watch.agendaflow");
    const auto* flowLog = getKCJasmoraOsLogHandle(flow.get());
    _JAVSyncSet set;
    auto stores = CalDatabaseCopyOfAllStores(database_);
    for (const auto& store : stores) {
        for (const auto& calendar : CalStoreCopyCalendars(store)) {
            if (flowLog)
                flowLog->info("Reading events");
            if (!window)
                continue;
            selectItems(CalCalendarCopyEvents(calendar), filter, *window, set.events);
            selectItems(CalCalendarCopyTasks(calendar), filter, *window, set.tasks);
        }
    }
    for (const auto& store : stores) {
        for (const auto& calendar : CalStoreCopyCalendars(store))
            if (JAVShouldSyncCalendar(calendar))
                set.calendars.push_back(calendar);
        if (JAVStoreIsSyncable(store))
            set.stores.push_back(store);
    }
    kc_jasmora_logger_destroy(std::move(flow));
    CalDatabaseReset(database_);
    return _serializeSyncSet(set);
}

std::shared_ptr<JAVChangeArray> JAVEventStore::_serializeSyncSet(const _JAVSyncSet& set) {
    JAVDaemonLog().info("%{public}@", "_serializeSyncSet:");
    Models models;
    for (const auto& store : set.stores) {
        if (auto wrapper = JAVStoreWrapper::initWithStore(store))
            models.push_back(wrapper);
        _updateRowMappingForEntity(store);
    }
    CalCalendarRef defaultTask, defaultEvent;
    _getDefaultTaskCalendar(&defaultTask, &defaultEvent);
    for (const auto& calendar : set.calendars) {
        auto wrapper = JAVCalendarWrapper::initWithCalendarRef(calendar);
        auto title = ZULObfuscate(CalCalendarCopyTitle(calendar));
        auto uuid = CalCalendarCopyUUID(calendar);
        if (wrapper && sameCalendar(calendar, defaultTask)) {
            JAVDaemonLog().info("Marking default task calendar in wrapper to calendar with name "
                                "%{public}@, identifier %{public}@",
                                title, uuid);
            wrapper->isDefaultTaskCalendar = true;
        }
        if (wrapper && sameCalendar(calendar, defaultEvent)) {
            JAVDaemonLog().info("Marking default event calendar in wrapper to calendar with name "
                                "%{public}@, identifier %{public}@",
                                title, uuid);
            wrapper->isDefaultEventCalendar = true;
        }
        if (wrapper)
            models.push_back(wrapper);
        _updateRowMappingForEntity(calendar);
    }
    for (const auto* items : {&set.events, &set.tasks}) {
        for (const auto& item : *items) {
            if (auto wrapper = JAVICSWrapper::wrapperForCalendarItem(item, nullptr, nullptr))
                models.push_back(wrapper);
            _updateRowMappingForEntity(item);
            CalDatabaseReset(database_);
        }
    }
    CalDatabaseReset(database_);
    return JAVChangeArray::initWithArray(std::move(models));
}

// ---- Models for one entity ---------------------------------------------------------------------

JAVEventStore::Model JAVEventStore::wrapperForCalEntity(const CalEntityRef& entity) {
    if (!entity)
        return nullptr;
    Model model;
    switch (CalEntityGetType(entity)) {
    case kCalEntityTypeEvent:
    case kCalEntityTypeTask:
        model = wrapperForCalendarItem(entity);
        break;
    case kCalEntityTypeCalendar:
        model = wrapperForCalendar(entity);
        break;
    case kCalEntityTypeStore:
        model = wrapperForStore(entity);
        break;
    default:
        return nullptr;
    }
    if (model)
        _updateRowMappingForEntity(entity);
    return model;
}

JAVEventStore::Model JAVEventStore::wrapperForStore(const CalStoreRef& store) {
    if (!JAVStoreIsSyncable(store))
        return nullptr;
    return JAVStoreWrapper::initWithStore(store);
}

JAVEventStore::Model JAVEventStore::wrapperForCalendar(const CalCalendarRef& calendar) {
    return wrapperForCalendar(calendar, true);
}

JAVEventStore::Model JAVEventStore::wrapperForCalendar(const CalCalendarRef& calendar,
                                                       bool useAttributes) {
    if (!JAVShouldSyncCalendar(calendar))
        return nullptr;
    return JAVCalendarWrapper::initWithCalendarRef(calendar, useAttributes);
}

JAVEventStore::Model JAVEventStore::wrapperForCalendarItem(const CalCalendarItemRef& item) {
    if (!JAVCalendarItemIsSyncable(item))
        return nullptr;
    return JAVICSWrapper::wrapperForCalendarItem(item, nullptr, this);
}

// ---- Models for a change set -------------------------------------------------------------------

std::shared_ptr<JAVChangeArray> JAVEventStore::wrappersForChangeSet(const JAVChangeSet& changeSet) {
    Models models;
    bool empty = changeSet.isEmpty();
    if (!changeSet.truncated && !empty) {
        // Thousands of lookups: one read lock for all of them, not one a statement.
        CalDatabaseReadSnapshot snapshot(database_);
        for (const auto* ids : {&changeSet.inserts(), &changeSet.updates()})
            if (*ids)
                CalDatabaseLoadCalendarItemsWithRecordIDs(database_, **ids);
        append(models, storeWrappersForChangeSet(changeSet));
        append(models, calendarWrappersForChangeSet(changeSet));
        append(models, deletionWrappersForChangeSet(changeSet));
        append(models, ICSWrappersForChangeSet(changeSet));
    }
    auto array = JAVChangeArray::initWithArray(std::move(models));
    array->completion = changeSet.completion;
    array->isEffectivelyEmpty = empty;
    array->isTruncated = changeSet.truncated;
    return array;
}

JAVEventStore::Models JAVEventStore::storeWrappersForChangeSet(const JAVChangeSet& changeSet) {
    Models models;
    changeSet.enumerateChanges(kCalChangeInserted | kCalChangeUpdated, kCalEntityTypeStore,
                               [&](const CalRecordIDRef& id, int) {
                                   auto store = CalDatabaseCopyEntityWithRecordID(database_, id);
                                   if (auto model = wrapperForCalEntity(store))
                                       models.push_back(model);
                               });
    return models;
}

JAVEventStore::Models JAVEventStore::calendarWrappersForChangeSet(const JAVChangeSet& changeSet) {
    Models models;
    auto map = recordMap();
    changeSet.enumerateChanges(
        kCalChangeInserted | kCalChangeUpdated, kCalEntityTypeCalendar,
        [&](const CalRecordIDRef& id, int) {
            auto calendar = CalDatabaseCopyEntityWithRecordID(database_, id);
            if (!calendar)
                return;
            auto earlier = map ? map->identifierForRecordID(id) : std::nullopt;
            auto model =
                std::dynamic_pointer_cast<JAVCalendarWrapper>(wrapperForCalEntity(calendar));
            if (!model)
                return;
            auto current = _compoundIdentifierForEntity(calendar);
            if (earlier && earlier != current) {
                JAVDaemonLog().info("CalendarID remap detected: %{public}@ => %{public}@", earlier,
                                    current);
                model->oldCalendarIdentifier = earlier;
            }
            models.push_back(model);
        });
    return models;
}

JAVEventStore::Models JAVEventStore::deletionWrappersForChangeSet(const JAVChangeSet& changeSet) {
    Models models;
    if (!changeSet.deletes())
        return models;
    for (const auto& id : *changeSet.deletes()) {
        if (!id)
            continue;
        if (auto model = JAVDeletionWrapper::deletionWrapperForRecordID(id, this)) {
            JAVDaemonLog().info("Deletion wrapper: %@", model->description());
            models.push_back(model);
            continue;
        }
        int type = CalRecordIDGetEntityType(id);
        if (type == kCalEntityTypeEvent || type == kCalEntityTypeTask)
            JAVDaemonLog().error("Could not create deletion wrapper for recordID: %{public}@",
                                 recordIDText(id));
    }
    return models;
}

static std::vector<std::string> splitOnSeparator(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find("::", start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 2;
    }
}

bool JAVEventStore::isWindowCandidate(const CalCalendarItemRef& item, const JAVSyncWindow& window) {
    if (_hasRowMappingForEntity(item) || JAVIsRunningOnWatch())
        return true;
    if (isTask(item))
        return window.eventInWindow(item);
    return isEvent(item) &&
           (window.eventInWindow(item) || hasPendingInvitationInFuture(item, window));
}

JAVEventStore::Model JAVEventStore::updatedItemModel(const CalRecordIDRef& id,
                                                     const JAVSyncWindow& window) {
    auto item = CalDatabaseCopyEntityWithRecordID(database_, id);
    if (!item)
        return nullptr;
    if (!isWindowCandidate(item, window) || !shouldSendEntity(item)) {
        JAVDaemonLog().info("Decided not to send %{public}@", recordIDText(id));
        return nullptr;
    }
    std::optional<std::string> earlier, current;
    if (auto recordID = CalEntityCopyRecordID(item)) {
        current = _compoundIdentifierForEntity(item);
        auto map = recordMap();
        earlier = map ? map->identifierForRecordID(recordID) : std::nullopt;
        if (earlier && current && earlier != current)
            JAVDaemonLog().info("CalendarItem remap detected: %{public}@ => %{public}@", earlier,
                                current);
    }
    auto model = std::dynamic_pointer_cast<JAVICSWrapper>(wrapperForCalEntity(item));
    if (!model)
        return nullptr;
    if (earlier) {
        auto parts = splitOnSeparator(*earlier);
        if (parts.size() == 2) {
            model->oldIdentifier = parts[0];
            if (current)
                model->nuevoIdentifier = splitOnSeparator(*current)[0];
        }
    }
    return model;
}

JAVEventStore::Models JAVEventStore::ICSWrappersForChangeSet(const JAVChangeSet& changeSet) {
    startMappingEntities();
    auto environment = environment_.lock();
    auto window =
        JAVSyncWindow::initForFullSync(false, environment ? environment->tinyStore() : nullptr);
    JAVICSWrapper::IdentifierSet needsInvite;
    Models models;
    changeSet.enumerateChanges(kCalChangeUpdated, kCalEntityTypeCalendarItem,
                               [&](const CalRecordIDRef& id, int) {
                                   if (auto model = updatedItemModel(id, *window))
                                       models.push_back(model);
                               });
    std::vector<CalCalendarItemRef> newItems;
    bool onWatch = JAVIsRunningOnWatch();
    changeSet.enumerateChanges(
        kCalChangeInserted, kCalEntityTypeCalendarItem, [&](const CalRecordIDRef& id, int) {
            auto item = CalDatabaseCopyEntityWithRecordID(database_, id);
            if (!item) {
                JAVDaemonLog().info(
                    "Skipping record id %{public}d, no entity found for CalRecordIDRef",
                    CalRecordIDGetRowID(id));
                return;
            }
            bool invited = hasPendingInvitationInFuture(item, *window);
            if (invited)
                if (auto uid = CalCalendarItemCopyUniqueIdentifier(item))
                    needsInvite.insert(*uid);
            if ((onWatch || invited || window->eventInWindow(item)) &&
                JAVCalendarItemIsSyncable(item) && shouldSendEntity(item)) {
                newItems.push_back(item);
                _updateRowMappingForEntity(item);
            }
        });
    for (auto& model :
         JAVICSWrapper::wrappersForCalendarItems(newItems, database_, &needsInvite, nullptr))
        if (model)
            models.push_back(model);
    endMappingEntities();
    return models;
}
