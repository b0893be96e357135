// The event store's entry operations for records from the phone: stores, calendars and the
// default calendars, deletions.
#include "calendarsync/JAVEventStore.h"

#include "calendarsync/JAVCalendarWrapper.h"
#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVDeletionWrapper.h"
#include "calendarsync/JAVEntityNaming.h"
#include "calendarsync/JAVEventStoreFunctions.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVStoreAttributes.h"
#include "calendarsync/JAVStoreWrapper.h"
#include "calendarsync/ZULObfuscate.h"
#include "platform/caldb/CalRecordID.h"
#include "platform/tube/Transaction.h"

static std::string describe(const std::optional<JAVStoreID>& id) {
    return id ? id->description() : std::string("(null)");
}

// Same saved row: BQEqual of two calendar handles.
static bool sameEntity(const CalEntityRef& a, const CalEntityRef& b) {
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    auto idA = CalEntityCopyRecordID(a);
    auto idB = CalEntityCopyRecordID(b);
    return idA && idB && *idA == *idB;
}

// ---- Entry operations -----------------------------------------------------------------------

void JAVEventStore::updateStore(const std::shared_ptr<JAVStoreWrapper>& wrapper) {
    auto transaction = platform::tube::Transaction::begin("updateStore:");
    queue_->sync([&] {
        _beginUpdates(false);
        if (!wrapper || !wrapper->attributes()) {
            JAVDaemonLog().error("Received store wrapper that I'm not sure how to process: %{public}@",
                                 wrapper ? wrapper->description() : std::string("(null)"));
        } else {
            const auto& attributes = *wrapper->attributes();
            CalStoreRef store;
            if (attributes.isLocalStore)
                store = CalDatabaseCopyLocalStore(database_);
            else if (attributes.accountPersistentID)
                store = CalDatabaseCopyStoreWithPersistentID(database_,
                                                             *attributes.accountPersistentID);
            JAVDaemonLog().notice("Create or update store: %{public}@", wrapper->description());
            if (store && !JAVStoreIsSyncable(store)) {
                JAVDaemonLog().error("Not updating store %{public}@: it does not take part in sync",
                                     attributes.accountPersistentID);
            } else if (store) {
                orNeedsSave(_updateStore(store, *wrapper));
            } else if (attributes.isLocalStore) {
                JAVDaemonLog().error(
                    "Received store wrapper that I'm not sure how to process: %{public}@",
                    wrapper->description());
            } else if (attributes.type == kCalStoreTypeNative) {
                JAVDaemonLog().error("Not creating store %{public}@: a native store does not take "
                                     "part in sync",
                                     attributes.accountPersistentID);
            } else {
                databaseNeedsSave_.store(kNeedsSave);
                _createStoreForWrapper(*wrapper);
            }
        }
        _commitChanges();
        _endUpdates();
    });
    transaction->end();
}

void JAVEventStore::updateCalendar(const std::shared_ptr<JAVCalendarWrapper>& wrapper) {
    auto transaction = platform::tube::Transaction::begin("updateCalendar:");
    queue_->sync([&] {
        _beginUpdates(false);
        CalCalendarRef calendar;
        if (wrapper && wrapper->calendarIdentifier)
            calendar = CalDatabaseCopyCalendarWithUUID(database_, *wrapper->calendarIdentifier);
        if (wrapper) {
            JAVDaemonLog().notice("Create or update calendar: %{public}@", wrapper->description());
            if (calendar && !JAVCalendarStoreIsSyncable(calendar)) {
                JAVDaemonLog().error("Not updating calendar %{public}@: it does not take part in "
                                     "sync",
                                     wrapper->calendarIdentifier);
            } else if (calendar) {
                orNeedsSave(_updateCalendar(calendar, *wrapper));
            } else {
                databaseNeedsSave_.store(kNeedsSave);
                _createCalendarForWrapper(*wrapper);
            }
        }
        _commitChanges();
        _endUpdates();
    });
    transaction->end();
}

void JAVEventStore::updateICS(const std::shared_ptr<JAVICSWrapper>& wrapper) {
    auto transaction = platform::tube::Transaction::begin("updateICS:");
    queue_->sync([&] {
        _beginUpdates(true);
        if (wrapper)
            performUpdateWithICSWrapper(*wrapper);
        _endUpdates();
    });
    transaction->end();
}

void JAVEventStore::deleteItem(const std::shared_ptr<JAVDeletionWrapper>& wrapper) {
    auto transaction = platform::tube::Transaction::begin("deleteItem:");
    queue_->async([self = shared_from_this(), wrapper, transaction] {
        self->_beginUpdates(true);
        switch (wrapper ? wrapper->type : JAVDeletionWrapper::None) {
        case JAVDeletionWrapper::Store:
            self->_deleteStoreWithIdentifier(wrapper->identifier);
            break;
        case JAVDeletionWrapper::Calendar:
            self->_deleteCalendarWithIdentifier(wrapper->identifier);
            break;
        case JAVDeletionWrapper::Reminder:
            self->_deleteReminderWithIdentifier(wrapper->identifier, wrapper->calendarIdentifier);
            break;
        case JAVDeletionWrapper::Event:
            self->_deleteEventWithIdentifier(wrapper->identifier, wrapper->calendarIdentifier);
            break;
        default:
            break;
        }
        self->_endUpdates();
        transaction->end();
    });
}

void JAVEventStore::deleteItemWithIdentifier(const std::string& identifier) {
    auto transaction = platform::tube::Transaction::begin("deleteItemWithIdentifier:");
    queue_->async([self = shared_from_this(), identifier, transaction] {
        self->_beginUpdates(true);
        self->_deleteStoreWithIdentifier(identifier);
        self->_deleteCalendarWithIdentifier(identifier);
        self->_deleteEventWithIdentifier(identifier, std::nullopt);
        self->_deleteReminderWithIdentifier(identifier, std::nullopt);
        self->_endUpdates();
        transaction->end();
    });
}

// ---- Stores ---------------------------------------------------------------------------------

// The phone's `type` never makes a synced store native: that one it could not delete again.
bool JAVEventStore::_updateStore(const CalStoreRef& store, const JAVStoreWrapper& wrapper) {
    if (!wrapper.attributes())
        return false;
    JAVStoreAttributes attributes = *wrapper.attributes();
    if (attributes.type == kCalStoreTypeNative)
        attributes.type = CalStoreGetType(store);
    return attributes.applyToStore(store, database_);
}

void JAVEventStore::_createStoreForWrapper(const JAVStoreWrapper& wrapper) {
    auto store = CalDatabaseCreateStore(database_);
    if (!store)
        return;
    if (wrapper.attributes())
        wrapper.attributes()->applyToStore(store, database_);
    _didCreateEntity(store);
    _saveDatabaseIfNeeded();
}

// ---- Calendars ------------------------------------------------------------------------------

bool JAVEventStore::_updateCalendar(const CalCalendarRef& calendar,
                                    const JAVCalendarWrapper& wrapper) {
    bool applied = false;
    const auto& attributes = wrapper.attributes();
    if (attributes && attributes->didCalendarChange(calendar)) {
        JAVDaemonLog().notice("Updating calendar with title %{public}@, identifier %{public}@",
                              ZULObfuscate(attributes->title), wrapper.calendarIdentifier);
        attributes->applyToCalendar(calendar, database_);
        applied = true;
    }
    bool defaultChanged = _checkAndSetDefaultCalendar(calendar, wrapper);
    return applied || defaultChanged;
}

static CalCalendarRef createCalendarForTypes(const CalDatabaseRef& database, int32_t types) {
    switch (types) {
    case JAVCalendarAttributes::kSupportsEvents | JAVCalendarAttributes::kSupportsTasks:
        return CalDatabaseCreateCalendar(database);
    case JAVCalendarAttributes::kSupportsEvents:
        return CalDatabaseCreateCalendarForEntityType(database, kCalEntityTypeEvent);
    case JAVCalendarAttributes::kSupportsTasks:
        return CalDatabaseCreateCalendarForEntityType(database, kCalEntityTypeTask);
    default:
        return nullptr;
    }
}

// The store is found before the calendar is made: a calendar that no store would hold is not
// made at all.
void JAVEventStore::_createCalendarForWrapper(const JAVCalendarWrapper& wrapper) {
    const auto& attributes = wrapper.attributes();
    if (!attributes) {
        JAVDaemonLog().notice("Asked to set a nonexistent calendar as the default. Ignoring. "
                              "Calendar identifier = %{public}@, store identifier = %{public}@",
                              wrapper.calendarIdentifier, describe(wrapper.storeIdentifier()));
        return;
    }
    int32_t types = attributes->supportedEntityTypes;
    bool known = types == JAVCalendarAttributes::kSupportsEvents ||
                 types == JAVCalendarAttributes::kSupportsTasks ||
                 types == (JAVCalendarAttributes::kSupportsEvents |
                           JAVCalendarAttributes::kSupportsTasks);
    if (!known)
        return;
    auto store = JAVCopyStoreForStoreID(database_, wrapper.storeIdentifier());
    if (!store) {
        JAVDaemonLog().error("Store not found with storeID: %@",
                             describe(wrapper.storeIdentifier()));
        store = CalDatabaseCopyLocalStore(database_);
    }
    if (!store) {
        JAVDaemonLog().error("No local store to hold calendar %{public}@; not creating it",
                             wrapper.calendarIdentifier);
        return;
    }
    if (!JAVStoreIsSyncable(store)) {
        JAVDaemonLog().error("Not creating calendar %{public}@: its store does not take part in "
                             "sync",
                             wrapper.calendarIdentifier);
        return;
    }
    auto calendar = createCalendarForTypes(database_, types);
    if (!calendar)
        return;
    attributes->applyToCalendar(calendar, database_);
    CalStoreAddCalendar(store, calendar);
    _checkAndSetDefaultCalendar(calendar, wrapper);
    _didCreateEntity(calendar);
    JAVDaemonLog().notice("Created calendar with title %{public}@, identifier %{public}@",
                          ZULObfuscate(CalCalendarCopyTitle(calendar)),
                          CalCalendarCopyUUID(calendar));
}

bool JAVEventStore::_checkAndSetDefaultCalendar(const CalCalendarRef& calendar,
                                                const JAVCalendarWrapper& wrapper) {
    if (!calendar)
        return false;
    auto taskDefault = CalDatabaseCopyDefaultCalendarForNewTasks(database_);
    auto eventDefault = CalDatabaseCopyDefaultCalendarForNewEvents(database_);
    bool changed = false;
    if (wrapper.isDefaultTaskCalendar && !sameEntity(taskDefault, calendar)) {
        JAVDaemonLog().notice("Setting default task calendar to calendar with name %{public}@, "
                              "identifier %{public}@",
                              ZULObfuscate(CalCalendarCopyTitle(calendar)),
                              CalCalendarCopyUUID(calendar));
        CalDatabaseSetDefaultCalendarForNewTasks(database_, calendar, 0);
        changed = true;
    }
    if (wrapper.isDefaultEventCalendar && !sameEntity(eventDefault, calendar)) {
        JAVDaemonLog().notice("Setting default event calendar to calendar with name %{public}@, "
                              "identifier %{public}@",
                              ZULObfuscate(CalCalendarCopyTitle(calendar)),
                              CalCalendarCopyUUID(calendar));
        CalDatabaseSetDefaultCalendarForNewEvents(database_, calendar, 0);
        changed = true;
    }
    return changed;
}

// ---- Deletions ------------------------------------------------------------------------------
// The phone may delete only what takes part in sync: a store, calendar or item of a native
// store (or the default local calendar) is logged and left.

void JAVEventStore::_deleteStoreWithIdentifier(const std::optional<std::string>& identifier) {
    auto store = identifier ? CalDatabaseCopyStoreWithPersistentID(database_, *identifier)
                            : nullptr;
    if (!store) {
        JAVDaemonLog().notice("No store exists for %{public}@", identifier);
        return;
    }
    if (!JAVStoreIsSyncable(store)) {
        JAVDaemonLog().error("Not deleting store %{public}@: it does not take part in sync",
                             identifier);
        return;
    }
    CalRemoveStore(database_, store);
}

void JAVEventStore::_deleteCalendarWithIdentifier(const std::optional<std::string>& identifier) {
    auto calendar = identifier ? CalDatabaseCopyCalendarWithUUID(database_, *identifier) : nullptr;
    if (!calendar) {
        JAVDaemonLog().notice("No calendar exists for %{public}@", identifier);
        return;
    }
    if (!JAVCalendarIsSyncable(calendar)) {
        JAVDaemonLog().error("Not deleting calendar %{public}@: it does not take part in sync",
                             identifier);
        return;
    }
    CalRemoveCalendar(database_, calendar);
}

void JAVEventStore::_deleteEventWithIdentifier(
    const std::optional<std::string>& identifier,
    const std::optional<std::string>& calendarIdentifier) {
    auto calendar = calendarIdentifier
                        ? CalDatabaseCopyCalendarWithUUID(database_, *calendarIdentifier)
                        : nullptr;
    CalEventRef event;
    if (calendar) {
        JAVDaemonLog().notice("Deleting event with identifier %{public}@, from calendar with "
                              "identifier %{public}@",
                              identifier, calendarIdentifier);
        if (identifier)
            event = CalDatabaseCopyEventWithUniqueIdentifierInCalendar(database_, *identifier,
                                                                       calendar);
    } else {
        JAVDaemonLog().notice("Deleting event with identifier %{public}@, from any calendar, old "
                              "mapping didn't send calendar to delete from so falling back to "
                              "old code",
                              identifier);
        if (identifier)
            event = CalDatabaseCopyEventWithUniqueIdentifierInStore(database_, *identifier,
                                                                    nullptr);
    }
    if (!event) {
        JAVDaemonLog().notice("No event exists for %{public}@", identifier);
        return;
    }
    _deleteAndLogEvent(event, *identifier);
}

void JAVEventStore::_deleteAndLogEvent(const CalEventRef& event, const std::string& identifier) {
    if (!JAVCalendarItemIsSyncable(event)) {
        JAVDaemonLog().error("Not deleting event %{public}@: it does not take part in sync",
                             identifier);
        return;
    }
    auto recordID = CalEntityCopyRecordID(event);
    JAVDaemonLog().notice("Deleting event with identifier %{public}@, recordID %{public}@",
                          identifier,
                          recordID ? std::to_string(CalRecordIDGetRowID(recordID)) : "(null)");
    if (CalEventIsRecurring(event) || CalCalendarItemIsPhantomMaster(event))
        CalRemoveEventAndDetachedEvents(database_, event);
    else
        CalRemoveEvent(database_, event);
}

void JAVEventStore::_deleteReminderWithIdentifier(
    const std::optional<std::string>& identifier,
    const std::optional<std::string>& calendarIdentifier) {
    auto calendar = calendarIdentifier
                        ? CalDatabaseCopyCalendarWithUUID(database_, *calendarIdentifier)
                        : nullptr;
    CalTaskRef task;
    if (identifier)
        task = CalDatabaseCopyCalendarItemWithUniqueIdentifierInCalendarOrStore(
            database_, *identifier, kCalEntityTypeTask, calendar, nullptr);
    if (!task) {
        JAVDaemonLog().notice("No reminder exists for %@", identifier);
        return;
    }
    if (!JAVCalendarItemIsSyncable(task)) {
        JAVDaemonLog().error("Not deleting reminder %{public}@: it does not take part in sync",
                             identifier);
        return;
    }
    CalRemoveTask(database_, task);
}
