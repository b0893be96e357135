#pragma once

// Naming and finding entities across the two devices.

#include "calendarsync/JAVCalendarID.h"
#include "calendarsync/JAVCopyUniqueIdentifierForEntity.h"
#include "calendarsync/JAVStoreID.h"
#include "platform/caldb/CalendarDatabase.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* kJAVRecurrenceIDSeparator = "/RID=";

// Whole seconds of an occurrence's original start as its identifier writes them: truncated
// toward zero; a start before the reference date keeps its 64 bits, so that reading the key
// back as a signed number gives it again.
uint64_t JAVOccurrenceSeconds(CalAbsoluteTime originalStart);
// "<master uid>/RID=<seconds>"; none when the master has no unique identifier.
std::optional<std::string> JAVCreateCanonicalUniqueIdentifier(const CalEventRef& occurrence,
                                                              const CalEventRef& master);
// The default local calendar, or the calendar with the ID's UUID; null when there is none.
CalCalendarRef JAVCopyCalendarForCalendarID(const CalDatabaseRef& database,
                                            const std::optional<JAVCalendarID>& calendarID);
// The local store, or the store with the ID's persistent ID; null when there is none.
CalStoreRef JAVCopyStoreForStoreID(const CalDatabaseRef& database,
                                   const std::optional<JAVStoreID>& storeID);
