#pragma once

#include "platform/dispatch/Clock.h"

#include <functional>
#include <memory>

namespace platform::ui {

// The animations one animateWithDuration call made: their completion runs once, on the main
// queue, when the clock passes their end (finished), or when they are removed (not).
class WUAnimationGroup : public std::enable_shared_from_this<WUAnimationGroup> {
public:
    explicit WUAnimationGroup(std::function<void(bool finished)> completion)
        : completion_(std::move(completion)) {}

    // `after` unscaled: the queue scales it as the animations' own times were.
    void scheduleEnd(Clock::Duration after);
    void cancel();
    bool isDone() const { return done_; }

private:
    void finish(bool finished);

    std::function<void(bool)> completion_;
    bool done_ = false;
};

} // namespace platform::ui
