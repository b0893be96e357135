/*
 * Adapts the C-style calendar functions to the iCalendar and recurrence classes, and translates
 * attendee statuses through one table searched in either direction. Nothing is kept here between
 * calls. Import holds the database's mutex for its whole run, while the export and occurrence
 * checks take no lock at this level.
 */
#include "platform/caldb/CalendarDatabase.h"

#include "platform/caldb/CalAccess.h"
#include "platform/caldb/CalICalendar.h"
#include "platform/caldb/CalRecurrence.h"

using namespace platform;
using namespace platform::caldb;

platform::Data CalCreateiCalendarDataWithoutLineFoldingFromCalEntities(
    const std::vector<CalCalendarItemRef>& items) {
    std::string text = CalICalendar::exportItems(items);
    return platform::Data(text.begin(), text.end());
}

std::optional<std::vector<CalCalendarItemRef>>
CalItemsUpdateFromiCalendarDataWithOptionsIncludingPhantomMaster(const platform::Data& data,
                                                                 const CalDatabaseRef& db,
                                                                 const CalCalendarRef& cal,
                                                                 int options,
                                                                 int includePhantomMaster) {
    // Starts out owning nothing, so a null `db` reaches the importer without a lock. The mutex is
    // recursive, so a thread already holding it can call in; it is released only after the result
    // is built.
    std::unique_lock<std::recursive_mutex> lock;
    if (db)
        lock = std::unique_lock(db->mutex());
    return CalICalendar::importText(data, db, cal, options, includePhantomMaster != 0, nullptr);
}

bool CalEventOccurrencesExistForEventInDateRange(const CalEventRef& event,
                                                 const CalGregorianDate& start,
                                                 const CalGregorianDate& end, int,
                                                 const std::string& tz) {
    // Tested before the getters below run, so null or an entity from another table answers false.
    if (!event || event->table() != TableId::CalendarItem)
        return false;
    CalEventTimes times;
    times.start = CalEventGetStartDate(event);
    times.end = CalEventGetEndDate(event);
    times.allDay = CalEventIsAllDay(event);
    times.startZone = CalEventCopyStartTimeZone(event);
    times.rule = CalEventCopyRecurrenceRule(event);
    // Both bounds are converted in `tz`, while the event's own start zone travels separately in
    // `times`.
    return CalRecurrence::occursInRange(times, CalGregorianDateGetAbsoluteTime(start, tz),
                                        CalGregorianDateGetAbsoluteTime(end, tz), tz);
}

int CalAttendeeStatusToAGParticipantStatus(int attendeeStatus) {
    // The two numberings are offset, so values can't be passed across unconverted: accepted is 1
    // here and 2 in the result.
    for (const auto& row : kCalParticipantStatusTable)
        if (row.attendeeStatus == attendeeStatus)
            return row.participantStatus;
    // An unlisted number such as 9 gives 0, the same answer as the listed status 7.
    return kAGParticipantStatusUnknown;
}

int CalAGParticipantStatusToAttendeeStatus(int participantStatus) {
    for (const auto& row : kCalParticipantStatusTable)
        if (row.participantStatus == participantStatus)
            return row.attendeeStatus;
    return kCalAttendeeStatusUnknown;
}
