#pragma once

#include "platform/ui/LQMediaTimingFunction.h"

#include <functional>
#include <memory>

namespace platform::ui {

// A ring group's number (diameter, thickness) moving to a value over a duration.
struct VTFloatPropertyAnimation {
    static VTFloatPropertyAnimation
    animationWithEndingFloatValue(double value, double duration,
                                  std::shared_ptr<LQMediaTimingFunction> timingFunction,
                                  std::function<void()> completion = {}) {
        return {value, duration, std::move(timingFunction), std::move(completion)};
    }
    double endingValue = 0;
    double duration = 0;
    std::shared_ptr<LQMediaTimingFunction> timingFunction;
    std::function<void()> completion;
};

} // namespace platform::ui
