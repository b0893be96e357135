/*
 * Picks the database call that yields an entity's identifier from the entity's type, so that
 * callers can handle stores, calendars and items alike; a null entity gives none.
 */
#include "calendarsync/JAVCopyUniqueIdentifierForEntity.h"

std::optional<std::string> JAVCopyUniqueIdentifierForEntity(const CalEntityRef& entity) {
    if (!entity)
        return std::nullopt;
    switch (CalEntityGetType(entity)) {
    case kCalEntityTypeCalendar:
        return CalCalendarCopyUUID(entity);
    case kCalEntityTypeEvent:
    case kCalEntityTypeTask:
    case kCalEntityTypeCalendarItem:
        return CalCalendarItemCopyUniqueIdentifier(entity);
    case kCalEntityTypeStore:
        return CalStoreCopyAccountPersistentID(entity);
    default:
        return std::nullopt;
    }
}
