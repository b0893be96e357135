/*
 * Counts, removes and migrates calendar items of one entity type, a store at a time. A migration
 * walks the source store's calendars: one that allows just the migrating type moves whole, while
 * one that also allows the other type is split, with a new calendar in the target store taking the
 * matching items. The private helpers don't check the type, so it is tested before they run.
 */
#include "platform/caldb/CalAccess.h"
#include "platform/caldb/CalendarDatabase.h"

#include <algorithm>

using namespace platform;
using namespace platform::caldb;

namespace {

constexpr TableId kCal = TableId::Calendar;
constexpr TableId kItem = TableId::CalendarItem;

bool isItemType(int type) {
    return type == kCalEntityTypeEvent || type == kCalEntityTypeTask;
}

// Any type but task maps to events, so callers test isItemType first.
int maskOf(int type) {
    return type == kCalEntityTypeTask ? kCalCalendarEntityMaskTasks : kCalCalendarEntityMaskEvents;
}

int otherType(int type) {
    return type == kCalEntityTypeTask ? kCalEntityTypeEvent : kCalEntityTypeTask;
}

bool isStoreOf(const CalDatabaseRef& db, const CalStoreRef& store) {
    return store && store->table() == TableId::Store && store->database() == db &&
           !store->isRemoved();
}

std::vector<CalEntityRef> itemsOf(const CalDatabaseRef& db, const CalCalendarRef& cal, int type) {
    return db->children(kItem, type, "calendar_id", cal);
}

// A calendar for `type` in `to` with the source's own values: its identity (UUID) is new.
CalCalendarRef copyForType(const CalDatabaseRef& db, const CalCalendarRef& source, int type,
                           const CalStoreRef& to) {
    auto copy = CalDatabaseCreateCalendarForEntityType(db, type);
    const auto& info = tableInfo(kCal);
    for (size_t i = 0; i < info.columns.size(); ++i) {
        // Ref columns are skipped because CalStoreAddCalendar links the copy to the new store, and
        // entity_mask because the copy was created for one type while the source may allow two.
        const auto& column = info.columns[i];
        if (column.kind == ColumnKind::Ref || column.name == "UUID" || column.name == "entity_mask")
            continue;
        copy->set(int(i), source->get(int(i)));
    }
    CalStoreAddCalendar(to, copy);
    return copy;
}

void moveCalendar(const CalDatabaseRef& db, const CalCalendarRef& cal, int type,
                  const CalStoreRef& to) {
    // A calendar that allows just this type moves whole and keeps its UUID. Otherwise it is split:
    // for a calendar with events and tasks and a type of events, the copy takes the events to the
    // new store and the original stays behind, allowing tasks.
    if (!CalCalendarCanContainEntityType(cal, otherType(type))) {
        CalStoreAddCalendar(to, cal);
        return;
    }
    auto copy = copyForType(db, cal, type, to);
    for (const auto& item : itemsOf(db, cal, type))
        setRefOf(item, kItem, "calendar_id", copy);
    CalCalendarSetAllowedEntityType(cal, otherType(type));
}

bool isLeft(const CalCalendarRef& cal, const std::vector<CalCalendarRef>& leave) {
    // Matches the same reference, or another reference with the same row. Rows are compared just
    // when neither calendar is temporary; null entries match nothing.
    return std::any_of(leave.begin(), leave.end(), [&](const CalCalendarRef& named) {
        return named == cal || (named && !named->isTemporary() && !cal->isTemporary() &&
                                named->table() == kCal && named->row() == cal->row());
    });
}

} // namespace

void CalCalendarSetAllowedEntityType(const CalCalendarRef& cal, int type) {
    if (isItemType(type))
        setInt(cal, kCal, "entity_mask", maskOf(type));
}

void CalCalendarRemoveAllCalendarItemsWithEntityType(const CalDatabaseRef& db,
                                                     const CalCalendarRef& cal, int type) {
    DatabaseLock lock(db);
    if (!lock || !cal || cal->table() != kCal || cal->database() != db || !isItemType(type))
        return;
    for (const auto& item : itemsOf(db, cal, type))
        db->markRemoved(item);
}

void CalStoreRemoveAllCalendarItemsWithEntityType(const CalDatabaseRef& db,
                                                  const CalStoreRef& store, int type) {
    DatabaseLock lock(db);
    if (!lock || !isStoreOf(db, store))
        return;
    for (const auto& cal : CalStoreCopyCalendars(store))
        CalCalendarRemoveAllCalendarItemsWithEntityType(db, cal, type);
}

int64_t CalStoreCountCalendarItemsWithEntityType(const CalStoreRef& store, int type) {
    EntityLock lock(store);
    if (!lock || store->table() != TableId::Store || !isItemType(type))
        return 0;
    int64_t count = 0;
    // Asks the database for a count per calendar, so the items themselves are not collected into a
    // list.
    for (const auto& cal : CalStoreCopyCalendars(store))
        count += int64_t(lock.db()->countChildren(kItem, type, "calendar_id", cal));
    return count;
}

bool CalDatabaseMigrateCalendarsWithEntityType(const CalDatabaseRef& db, int type,
                                               const CalStoreRef& from, const CalStoreRef& to) {
    return CalDatabaseMigrateCalendarsWithEntityTypeLeavingCalendars(db, type, from, to, {});
}

bool CalDatabaseMigrateCalendarsWithEntityTypeLeavingCalendars(
    const CalDatabaseRef& db, int type, const CalStoreRef& from, const CalStoreRef& to,
    const std::vector<CalCalendarRef>& leave) {
    DatabaseLock lock(db);
    if (!lock || !isItemType(type) || !isStoreOf(db, from) || !isStoreOf(db, to) || from == to)
        return false;
    // The list is read in full before the first move, since moves change which calendars the
    // source store holds. The result is true even if no calendar qualifies.
    for (const auto& cal : CalStoreCopyCalendars(from))
        if (CalCalendarCanContainEntityType(cal, type) && !isLeft(cal, leave))
            moveCalendar(db, cal, type, to);
    return true;
}
