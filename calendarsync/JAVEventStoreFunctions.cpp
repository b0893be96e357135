#include "calendarsync/JAVEventStoreFunctions.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/ZULPerf.h"

bool JAVStoreIsSyncable(const CalStoreRef& store) {
    return store && CalStoreGetType(store) != kCalStoreTypeNative;
}

JAVEntityPredicate JAVSyncableStorePredicate() {
    return [](const CalEntityRef& store) { return JAVStoreIsSyncable(store); };
}

bool JAVCalendarStoreIsSyncable(const CalCalendarRef& calendar) {
    if (!calendar)
        return false;
    auto store = CalCalendarCopyStore(calendar);
    return !store || CalStoreGetType(store) != kCalStoreTypeNative;
}

bool JAVCalendarIsSyncable(const CalCalendarRef& calendar) {
    if (!calendar)
        return false;
    auto database = CalEntityCopyDatabase(calendar);
    if (!database)
        return true;
    auto local = CalDatabaseCopyDefaultLocalCalendar(database);
    if (local && CalCalendarGetUID(local) == CalCalendarGetUID(calendar))
        return false;
    return JAVCalendarStoreIsSyncable(calendar);
}

bool JAVShouldSyncCalendar(const CalCalendarRef& calendar) {
    return JAVCalendarIsSyncable(calendar);
}

JAVEntityPredicate JAVSyncableCalendarPredicate() {
    return [](const CalEntityRef& calendar) { return JAVCalendarIsSyncable(calendar); };
}

bool JAVCalendarItemIsSyncable(const CalCalendarItemRef& item) {
    if (!item)
        return false;
    auto calendar = CalCalendarItemCopyCalendar(item);
    return calendar && JAVCalendarStoreIsSyncable(calendar);
}

int64_t JAVTimedGetChangedRecordIDs(const CalDatabaseRef& database, const std::string& clientName,
                                    int64_t sequenceNumber, bool* truncated,
                                    std::vector<CalRecordIDRef>* inserted,
                                    std::vector<CalRecordIDRef>* updated,
                                    std::vector<CalRecordIDRef>* deleted) {
    int64_t started = ZULPerf::wallTime();
    int64_t current = CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(
        database, clientName, sequenceNumber, truncated, inserted, updated, deleted);
    JAVDaemonLog().notice("Reading changelog: %fs #perf",
                          double(ZULPerf::wallTime() - started) / 1e9);
    return current;
}

int64_t JAVGetChangedRecordIDsSinceSequenceNumber(const CalDatabaseRef& database,
                                                  const std::string& clientName,
                                                  int64_t sequenceNumber, bool* truncated,
                                                  std::vector<CalRecordIDRef>* inserted,
                                                  std::vector<CalRecordIDRef>* updated,
                                                  std::vector<CalRecordIDRef>* deleted) {
    return JAVTimedGetChangedRecordIDs(database, clientName, sequenceNumber, truncated, inserted,
                                       updated, deleted);
}
