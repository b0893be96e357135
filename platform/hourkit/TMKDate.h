#pragma once

#include "platform/foundation/Date.h"

namespace platform::hourkit {

// The clock framework's dates. Its "now" may be overridden for display; the unmodified date is
// the process clock's own (the manual clock's in tests).
class TMKDate {
public:
    static Date unmodifiedDate();
};

// Midnight that starts the date's day, and the next one, in the current calendar.
Date TMKStartOfDayForDate(Date date);
Date TMKStartOfNextDayForDate(Date date);

} // namespace platform::hourkit
