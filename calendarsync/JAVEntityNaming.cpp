/*
 * Names single occurrences of a recurring event and finds the calendar or store that an ID stands
 * for. Both lookups go in the same order: a missing database or ID gives null, then the local flag
 * is tested, and only then the explicit identifier, so the flag wins when both are present.
 */
#include "calendarsync/JAVEntityNaming.h"

#include "calendarsync/JAVDaemonLog.h"

#include <cmath>
#include <limits>

uint64_t JAVOccurrenceSeconds(CalAbsoluteTime originalStart) {
    // NaN fails each comparison below and would reach a cast that is undefined for it.
    if (std::isnan(originalStart))
        return 0;
    if (originalStart >= 0) {
        // As a double this literal is 2^64, the first value that no longer fits, so the test has
        // to include equality.
        if (originalStart >= 18446744073709551615.0)
            return std::numeric_limits<uint64_t>::max();
        return uint64_t(originalStart);
    }
    if (originalStart <= double(std::numeric_limits<int64_t>::min()))
        return uint64_t(std::numeric_limits<int64_t>::min());
    // The step through int64_t keeps the sign in the bits: -1.5 becomes -1 and then
    // 18446744073709551615. Casting a double of -1 or less straight to uint64_t is undefined.
    return uint64_t(int64_t(originalStart));
}

std::optional<std::string> JAVCreateCanonicalUniqueIdentifier(const CalEventRef& occurrence,
                                                              const CalEventRef& master) {
    auto occurrenceUID = occurrence ? CalCalendarItemCopyUniqueIdentifier(occurrence)
                                    : std::nullopt;
    auto masterUID = master ? CalCalendarItemCopyUniqueIdentifier(master) : std::nullopt;
    // Only the master's identifier goes into the result; the occurrence's own is read for the log.
    if (!masterUID) {
        JAVDaemonLog().debug("Can't create canonical unique identifier for event %{public}@. "
                             "Original event has no unique identifier %{public}@",
                             occurrenceUID, masterUID);
        return std::nullopt;
    }
    // A master "M" and an original start of 3600.9 give "M/RID=3600".
    std::string canonical = *masterUID + kJAVRecurrenceIDSeparator +
                            std::to_string(JAVOccurrenceSeconds(CalEventGetOriginalStartDate(occurrence)));
    JAVDaemonLog().debug("Created canonical unique identifier %{public}@ for event %{public}@ with "
                         "value from CalCalendarItemCopyUniqueIdentifier %{public}@",
                         canonical, occurrenceUID, masterUID);
    return canonical;
}

CalCalendarRef JAVCopyCalendarForCalendarID(const CalDatabaseRef& database,
                                            const std::optional<JAVCalendarID>& calendarID) {
    if (!database || !calendarID)
        return nullptr;
    if (calendarID->isDefaultLocalCalendar())
        return CalDatabaseCopyDefaultLocalCalendar(database);
    if (!calendarID->identifier())
        return nullptr;
    return CalDatabaseCopyCalendarWithUUID(database, *calendarID->identifier());
}

CalStoreRef JAVCopyStoreForStoreID(const CalDatabaseRef& database,
                                   const std::optional<JAVStoreID>& storeID) {
    if (!database || !storeID)
        return nullptr;
    if (storeID->isLocalStore())
        return CalDatabaseCopyLocalStore(database);
    if (!storeID->persistentID())
        return nullptr;
    return CalDatabaseCopyStoreWithPersistentID(database, *storeID->persistentID());
}
