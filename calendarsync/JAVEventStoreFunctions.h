#pragma once

// Which stores, calendars and items take part in sync, and the timed read of the change log.

#include "platform/caldb/CalendarDatabase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using JAVEntityPredicate = std::function<bool(const CalEntityRef&)>;

// A store takes part unless it is native (type 5).
bool JAVStoreIsSyncable(const CalStoreRef& store);
JAVEntityPredicate JAVSyncableStorePredicate();
// A calendar takes part unless it is the default local calendar or sits in a native store.
bool JAVCalendarIsSyncable(const CalCalendarRef& calendar);
bool JAVShouldSyncCalendar(const CalCalendarRef& calendar);
JAVEntityPredicate JAVSyncableCalendarPredicate();
// Whether the calendar's store takes part; a calendar without a store does.
bool JAVCalendarStoreIsSyncable(const CalCalendarRef& calendar);
// An item takes part when its calendar's store does, the default local calendar included.
bool JAVCalendarItemIsSyncable(const CalCalendarItemRef& item);

// The records other clients changed since `sequenceNumber`; every out pointer may be null.
// Returns the change log's current sequence number.
int64_t JAVGetChangedRecordIDsSinceSequenceNumber(const CalDatabaseRef& database,
                                                  const std::string& clientName,
                                                  int64_t sequenceNumber, bool* truncated,
                                                  std::vector<CalRecordIDRef>* inserted,
                                                  std::vector<CalRecordIDRef>* updated,
                                                  std::vector<CalRecordIDRef>* deleted);
int64_t JAVTimedGetChangedRecordIDs(const CalDatabaseRef& database, const std::string& clientName,
                                    int64_t sequenceNumber, bool* truncated,
                                    std::vector<CalRecordIDRef>* inserted,
                                    std::vector<CalRecordIDRef>* updated,
                                    std::vector<CalRecordIDRef>* deleted);
