#include "activity/plugins/RGTimeoutInterval.h"

#include "platform/foundation/JXCalendar.h"
#include "platform/prefs/UserDefaults.h"

#include <cfloat>
#include <cmath>

namespace ringfeed {

using namespace platform;

std::optional<double> RGStoredTimeoutInterval(const char* key) {
    const Value stored = prefs::UserDefaults::standardUserDefaults().objectForKey(key);
    const double seconds = stored.isInteger()  ? double(stored.asInt())
                           : stored.isDouble() ? stored.asDouble()
                                               : 0;
    if (std::isfinite(seconds) && seconds >= DBL_EPSILON)
        return seconds;
    return std::nullopt;
}

Date RGStartOfTomorrow(Date now) {
    auto calendar = JXCalendar::currentCalendar();
    return calendar->startOfDayForDate(
        calendar->dateByAddingUnit(JXCalendarUnitDay, 1, calendar->startOfDayForDate(now))
            .value_or(now));
}

} // namespace ringfeed
