#pragma once

#include "platform/foundation/Date.h"

#include <optional>

namespace ringfeed {

// A bulletin's time-out as the defaults may set it under `key`: a finite number of seconds of
// at least DBL_EPSILON, given as an integer or a double; none for anything else.
std::optional<double> RGStoredTimeoutInterval(const char* key);
// The start of the day after `now`'s, in the current calendar.
platform::Date RGStartOfTomorrow(platform::Date now);

} // namespace ringfeed
