/*
 * Carries the target, duration, easing and completion of a centre's move as plain data. It has no
 * starting point: the ring group takes that from its presentation value when the animation is
 * added.
 */
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/LQMediaTimingFunction.h"

#include <functional>
#include <memory>

namespace platform::ui {

// A ring group's centre moving to a point over a duration.
struct VTGXPointPropertyAnimation {
    static VTGXPointPropertyAnimation
    animationWithEndingGXPointValue(Point value, double duration,
                                    std::shared_ptr<LQMediaTimingFunction> timingFunction,
                                    std::function<void()> completion = {}) {
        // The braces fill the fields in declaration order, so the two must change together.
        return {value, duration, std::move(timingFunction), std::move(completion)};
    }
    Point endingValue;
    double duration = 0;
    std::shared_ptr<LQMediaTimingFunction> timingFunction;
    std::function<void()> completion;
};

} // namespace platform::ui
