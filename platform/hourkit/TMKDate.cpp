#include "platform/hourkit/TMKDate.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/JXCalendar.h"

namespace platform::hourkit {

Date TMKDate::unmodifiedDate() {
    return Date::fromSystemClock(Clock::wallNow());
}

Date TMKStartOfDayForDate(Date date) {
    return JXCalendar::currentCalendar()->startOfDayForDate(date);
}

Date TMKStartOfNextDayForDate(Date date) {
    auto calendar = JXCalendar::currentCalendar();
    const Date start = calendar->startOfDayForDate(date);
    // Noon of the day after, so a 23- or 25-hour day still lands on the right date.
    const auto nextNoon = calendar->dateByAddingUnit(JXCalendarUnitHour, 36, start);
    return nextNoon ? calendar->startOfDayForDate(*nextNoon)
                    : Date(start.secondsSinceReference() + 86400);
}

} // namespace platform::hourkit
