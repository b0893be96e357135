#pragma once

#include "platform/dispatch/Clock.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {

enum WUViewAnimationOptions : unsigned {
    WUViewAnimationOptionBeginFromCurrentState = 4,
    WUViewAnimationOptionRepeat = 8,
    WUViewAnimationOptionAutoreverse = 0x10,
    WUViewAnimationOptionCurveEaseInOut = 0,
    WUViewAnimationOptionCurveEaseIn = 0x10000,
    WUViewAnimationOptionCurveEaseOut = 0x20000,
    WUViewAnimationOptionCurveLinear = 0x30000,
};

enum class WUAnimatedProperty { Alpha, Center, Bounds, Transform, BackgroundColor };

// One property moving from one value to another over a span of the process clock. Values
// are flat lists of numbers: a colour's four components, a transform's six.
struct WUViewAnimation {
    WUAnimatedProperty property;
    std::vector<double> from;
    std::vector<double> to;
    Clock::TimePoint begin; // after the delay
    Clock::Duration duration{};
    unsigned options = 0;

    bool repeats() const { return options & WUViewAnimationOptionRepeat; }
    // Autoreversing, it runs there and back: twice the duration.
    Clock::Duration span() const {
        return (options & WUViewAnimationOptionAutoreverse) ? duration * 2 : duration;
    }
    bool endedBy(Clock::TimePoint t) const { return !repeats() && t >= begin + span(); }
    // 0 at the start, 1 at the end, through the curve; autoreverse runs back on odd cycles.
    double progressAt(Clock::TimePoint t) const;
    std::vector<double> valueAt(Clock::TimePoint t) const;
    // The curve named by the options, for a linear fraction of time.
    static double curve(unsigned options, double x);
};

} // namespace platform::ui
