/*
 * Counts frames on a repeating timer and calls back for each one unless paused.
 */
#include "platform/ui/WUDisplayLink.h"

namespace platform::ui {

WUDisplayLink::WUDisplayLink(std::function<void(WUDisplayLink&)> onFrame)
    : onFrame_(std::move(onFrame)) {}

WUDisplayLink::~WUDisplayLink() {
    // The timer's callback holds a bare this, so the timer is stopped before the link goes.
    invalidate();
}

void WUDisplayLink::addToRunLoop() {
    // A second timer would count each frame twice.
    if (timer_)
        return;
    timer_ = JXTimer::scheduledTimerWithTimeInterval(1 / kFramesPerSecond, true, [this](JXTimer&) {
        // Counted while paused too, so timestamp() moves on through a pause.
        ++frames_;
        if (!paused && onFrame_)
            onFrame_(*this);
    });
}

void WUDisplayLink::invalidate() {
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

} // namespace platform::ui
