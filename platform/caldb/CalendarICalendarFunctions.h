#pragma once

// iCalendar export and import, occurrences, and the framework's participation statuses.
// Included by CalendarDatabase.h.

#include "platform/caldb/CalGregorian.h"
#include "platform/caldb/CalendarDatabase.h"

#include <optional>
#include <string>
#include <vector>

// UTF-8 iCalendar text with no folded line. A recurring master carries its detached
// occurrences (with RECURRENCE-ID); a detached occurrence passed alone goes alone. Properties
// the database has no column for are written back as they came.
platform::Data CalCreateiCalendarDataWithoutLineFoldingFromCalEntities(
    const std::vector<CalCalendarItemRef>& items);

// Creates or updates the text's items in `cal`, matched by UID (VTODOs only with
// kCalCalendarImportTodos), and returns the items it touched: masters, phantom masters and
// tasks, each in text order; their detached occurrences hang under them. An occurrence whose
// master is neither in the text nor in the calendar gets a phantom master when
// `includePhantomMaster` is set. Created items have temporary record IDs until the save. The
// whole text is checked first: a refused one (truncated, a component without UID, a bad date,
// a rule out of bounds, a nested component, too large) imports nothing, is logged and answers
// none.
std::optional<std::vector<CalCalendarItemRef>>
CalItemsUpdateFromiCalendarDataWithOptionsIncludingPhantomMaster(const platform::Data& data,
                                                                 const CalDatabaseRef& db,
                                                                 const CalCalendarRef& cal,
                                                                 int options,
                                                                 int includePhantomMaster);

// Whether an occurrence of the event overlaps [start, end), both Gregorian dates in `tz`.
// The walk stops at the range's end whatever the rule. `unused` is 0.
bool CalEventOccurrencesExistForEventInDateRange(const CalEventRef& event,
                                                 const CalGregorianDate& start,
                                                 const CalGregorianDate& end, int unused,
                                                 const std::string& tz);

// ---- The calendar framework's participation statuses -----------------------------------------

// Framework statuses: 2 and above mean the wearer answered.
inline constexpr int kAGParticipantStatusUnknown = 0;
inline constexpr int kAGParticipantStatusPending = 1;
inline constexpr int kAGParticipantStatusAccepted = 2;
inline constexpr int kAGParticipantStatusDeclined = 3;
inline constexpr int kAGParticipantStatusTentative = 4;
inline constexpr int kAGParticipantStatusDelegated = 5;
inline constexpr int kAGParticipantStatusCompleted = 6;
inline constexpr int kAGParticipantStatusInProcess = 7;

// Database attendee status to framework status, one row each, in database order. Every status
// maps to exactly one framework status and back.
struct CalParticipantStatusRow {
    int attendeeStatus;
    int participantStatus;
};
inline constexpr CalParticipantStatusRow kCalParticipantStatusTable[] = {
    {kCalAttendeeStatusNeedsAction, kAGParticipantStatusPending},
    {kCalAttendeeStatusAccepted, kAGParticipantStatusAccepted},
    {kCalAttendeeStatusDeclined, kAGParticipantStatusDeclined},
    {kCalAttendeeStatusTentative, kAGParticipantStatusTentative},
    {kCalAttendeeStatusDelegated, kAGParticipantStatusDelegated},
    {kCalAttendeeStatusCompleted, kAGParticipantStatusCompleted},
    {kCalAttendeeStatusInProcess, kAGParticipantStatusInProcess},
    {kCalAttendeeStatusUnknown, kAGParticipantStatusUnknown},
};

// Unknown statuses map to kAGParticipantStatusUnknown (and back to kCalAttendeeStatusUnknown).
int CalAttendeeStatusToAGParticipantStatus(int attendeeStatus);
int CalAGParticipantStatusToAttendeeStatus(int participantStatus);
