#include "platform/hourkit/TMKDate.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/JXCalendar.h"

namespace platform::hourkit {

Date TMKDate::unmodifiedDate() {
    return Date::fromSystemClock(Clock::wallNow());
}

namespace {

// The day's bounds in the current calendar, kept per thread while the system zone stays and
// the dates asked about fall in that day: a minute tick asks once a city.
struct DayBounds {
    std::shared_ptr<JXCalendar> calendar;
    Date start, next;
    bool known = false;
};

const DayBounds& boundsOf(Date date) {
    thread_local DayBounds bounds;
    const auto zone = JXTimeZone::systemTimeZone();
    if (!bounds.calendar || !bounds.calendar->timeZone()->isEqual(*zone)) {
        bounds.calendar = JXCalendar::currentCalendar();
        bounds.known = false;
    }
    if (bounds.known && bounds.start <= date && date < bounds.next)
        return bounds;
    bounds.start = bounds.calendar->startOfDayForDate(date);
    // 36 hours on lands in the next day however long this one is (23 to 25 hours).
    bounds.next =
        bounds.calendar->startOfDayForDate(Date(bounds.start.secondsSinceReference() + 36 * 3600));
    bounds.known = true;
    return bounds;
}

} // namespace

Date TMKStartOfDayForDate(Date date) {
    return boundsOf(date).start;
}

Date TMKStartOfNextDayForDate(Date date) {
    return boundsOf(date).next;
}

} // namespace platform::hourkit
