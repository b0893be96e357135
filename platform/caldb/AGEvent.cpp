/*
 * An AGEvent wraps a database item, and occurrence_ tells whether it stands for that item or for
 * one start of a recurring master. Titles, alarms and identifiers are read from the item at each
 * call, so an undetached occurrence shows its master's. Status changes are held in the object
 * until AGEventStore applies them.
 */
#include "platform/caldb/AGEvent.h"

#include "platform/caldb/CalendarItemFunctions.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Date.h"

#include <chrono>

std::shared_ptr<AGEvent> AGEvent::initWithPersistentObject(
    const CalEventRef& object, std::optional<CalAbsoluteTime> occurrenceDate) {
    if (!object || CalEntityGetType(object) != kCalEntityTypeEvent)
        return nullptr;
    return std::shared_ptr<AGEvent>(new AGEvent(object, occurrenceDate));
}

std::shared_ptr<AGCalendar> AGEvent::calendar() const {
    auto cal = CalCalendarItemCopyCalendar(object_);
    // The result is never null: an item without a calendar gives an AGCalendar without an
    // identifier.
    return std::make_shared<AGCalendar>(cal ? CalCalendarCopyUUID(cal) : std::nullopt);
}

std::optional<std::string> AGEvent::calendarItemExternalIdentifier() const {
    return CalCalendarItemCopyUniqueIdentifier(object_);
}

std::optional<std::string> AGEvent::title() const { return CalCalendarItemCopySummary(object_); }

std::vector<std::shared_ptr<AGEvent>> AGEvent::detachedItems() const {
    std::vector<std::shared_ptr<AGEvent>> out;
    // An occurrence holds the master as its object, so without this check it would list its
    // siblings.
    if (occurrence_)
        return out;
    for (const auto& d : CalEventCopyDetachedEvents(object_))
        if (auto ev = initWithPersistentObject(d, std::nullopt))
            out.push_back(ev);
    return out;
}

std::optional<CalAbsoluteTime> AGEvent::originalStartDate() const {
    if (occurrence_)
        return occurrence_;
    if (CalEventIsDetached(object_))
        return CalEventGetOriginalStartDate(object_);
    return std::nullopt;
}

int AGEvent::participationStatus() const {
    if (status_)
        return *status_;
    auto self = CalCalendarItemCopySelfAttendee(object_);
    return self ? CalAttendeeStatusToAGParticipantStatus(CalAttendeeGetStatus(self))
                : kAGParticipantStatusUnknown;
}

std::optional<std::string> AGEvent::externalID() const {
    return CalCalendarItemCopyExternalID(object_);
}

// The pending statuses are kept, because the store applies them to the new item right after this
// call.
void AGEvent::becomeDetached(const CalEventRef& detached) {
    object_ = detached;
    occurrence_.reset();
}

std::vector<CalAlarmRef> AGEvent::alarms() const {
    return CalCalendarItemCopyAlarms(object_);
}

void AGEvent::snoozeAlarm(const CalAlarmRef& alarm, double seconds) {
    auto db = CalEntityCopyDatabase(object_);
    auto snoozed = alarm && db ? CalDatabaseCreateAlarm(db) : nullptr;
    if (!snoozed)
        return;
    const double unix =
        std::chrono::duration<double>(platform::Clock::wallNow().time_since_epoch()).count();
    const CalAbsoluteTime now = platform::Date::fromUnix(unix).secondsSinceReference();
    const CalAbsoluteTime start = occurrence_ ? *occurrence_ : CalEventGetStartDate(object_);
    // The offset counts from the start and may be negative: with a start at 1000, now 940 and 300
    // seconds, it is 240, which fires at 1240.
    CalAlarmSetTriggerOffset(snoozed, now + seconds - start);
    CalCalendarItemAddAlarm(object_, snoozed);
}
