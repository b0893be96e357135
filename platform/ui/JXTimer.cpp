/*
 * Builds a timer from single delayed callbacks: arm() schedules one firing, and a repeating timer
 * arms itself again at each firing until invalidate() clears valid_.
 */
#include "platform/ui/JXTimer.h"

#include <algorithm>
#include <chrono>

namespace platform::ui {

std::shared_ptr<JXTimer>
JXTimer::scheduledTimerWithTimeInterval(double seconds, bool repeats,
                                        std::function<void(JXTimer&)> block) {
    std::shared_ptr<JXTimer> t(new JXTimer(seconds, repeats, std::move(block)));
    t->arm();
    return t;
}

JXTimer::JXTimer(double seconds, bool repeats, std::function<void(JXTimer&)> block)
    // A repeating timer of no interval would spin: a tenth of a millisecond at least.
    : interval_(std::max(seconds, repeats ? 0.0001 : 0.0)), repeats_(repeats),
      block_(std::move(block)) {}

JXTimer::~JXTimer() {
    if (timer_)
        timer_->invalidate();
}

void JXTimer::arm() {
    // The callback holds a weak reference, so a pending firing does not keep the timer alive.
    std::weak_ptr<JXTimer> weak = weak_from_this();
    const auto delay =
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(interval_));
    timer_ = platform::dispatch::Timer::scheduled(delay, [weak] {
        auto self = weak.lock();
        if (!self || !self->valid_)
            return;
        // Settled before the block runs: the block can call invalidate() to cancel the firing just
        // armed, and a one-shot timer already reads as not valid inside it.
        if (self->repeats_)
            self->arm();
        else
            self->valid_ = false;
        if (self->block_)
            self->block_(*self);
    });
}

void JXTimer::invalidate() {
    valid_ = false;
    if (timer_)
        timer_->invalidate();
}

} // namespace platform::ui
