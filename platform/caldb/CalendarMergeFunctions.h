#pragma once

// Moving one kind of item (events or tasks) between stores, emptying a calendar or a store of
// one kind, and counting them: what an owner of accounts does when a data class moves between
// the device's own store and an account's. Included by CalendarDatabase.h.
//
// Everything here waits for the next save, and the counts see what waits: a count taken right
// after a migration already tells where the items went.

#include "platform/caldb/CalendarDatabase.h"

#include <cstdint>
#include <vector>

// `type` 2 (events) or 3 (tasks) throughout.

// Lets the calendar hold that kind only.
void CalCalendarSetAllowedEntityType(const CalCalendarRef& cal, int type);
void CalCalendarRemoveAllCalendarItemsWithEntityType(const CalDatabaseRef& db,
                                                     const CalCalendarRef& cal, int type);
void CalStoreRemoveAllCalendarItemsWithEntityType(const CalDatabaseRef& db,
                                                  const CalStoreRef& store, int type);
// The items of that kind in the store's calendars; 0 for a null store.
int64_t CalStoreCountCalendarItemsWithEntityType(const CalStoreRef& store, int type);

// Moves the calendars of `from` that hold that kind into `to`, with their items. A calendar
// that holds both kinds stays with the other kind, and a copy of it (title, colour, flags)
// takes this kind's items to `to`. False for a missing or foreign store, the same store twice
// or another type; nothing is then changed.
bool CalDatabaseMigrateCalendarsWithEntityType(const CalDatabaseRef& db, int type,
                                               const CalStoreRef& from, const CalStoreRef& to);
// The same, leaving the calendars named in `leave` where they are, untouched.
bool CalDatabaseMigrateCalendarsWithEntityTypeLeavingCalendars(
    const CalDatabaseRef& db, int type, const CalStoreRef& from, const CalStoreRef& to,
    const std::vector<CalCalendarRef>& leave);
