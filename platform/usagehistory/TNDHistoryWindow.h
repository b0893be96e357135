#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <memory>

namespace platform::usagehistory {

// The usage-history service's error domain; codes are POSIX numbers.
inline constexpr const char* kTNErrorDomain = "TNErrorDomain";

// A time range of a history query: from start for duration seconds, looked at in slices of
// the recurrence width every recurrence delta (equal here, so the slices tile the range).
class TNDHistoryWindow {
public:
    // None, with *error set, for a negative duration or a delta or width that is not positive,
    // or when a test armed kWindowFault.
    static std::shared_ptr<TNDHistoryWindow> windowWithStart(Date start, double duration,
                                                             double recurrenceDelta,
                                                             double recurrenceWidth, Error* error);

    Date start() const { return start_; }
    double duration() const { return duration_; }
    double recurrenceDelta() const { return delta_; }
    double recurrenceWidth() const { return width_; }
    // Whether the date lies in one of the window's slices.
    bool contains(Date date) const;

private:
    TNDHistoryWindow(Date start, double duration, double delta, double width)
        : start_(start), duration_(duration), delta_(delta), width_(width) {}

    Date start_;
    double duration_;
    double delta_;
    double width_;
};

// The faults a test arms (simkernel's armFault) to make each step of a query fail.
inline constexpr const char* kWindowFault = "usagehistory.window";
inline constexpr const char* kSessionFault = "usagehistory.session";
inline constexpr const char* kAttributeFault = "usagehistory.attribute";
inline constexpr const char* kHistoryFault = "usagehistory.history";

} // namespace platform::usagehistory
