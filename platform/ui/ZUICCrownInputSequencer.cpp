#include "platform/ui/ZUICCrownInputSequencer.h"

#include "platform/log/Logger.h"
#include "platform/ui/JXTimer.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {
const platform::log::Logger& crownLog() {
    static const platform::log::Logger log("com.velbin.zestra", "crown");
    return log;
}
} // namespace

ZUICCrownInputSequencer::~ZUICCrownInputSequencer() {
    if (idleTimer_)
        idleTimer_->invalidate();
}

void ZUICCrownInputSequencer::setStart(double start) {
    if (!std::isfinite(start))
        return crownLog().error("Ignoring crown start %f", start);
    start_ = start;
    end_ = std::max(end_, start_);
    moveTo(offset_);
}

void ZUICCrownInputSequencer::setEnd(double end) {
    if (!std::isfinite(end))
        return crownLog().error("Ignoring crown end %f", end);
    end_ = end;
    start_ = std::min(start_, end_);
    moveTo(offset_);
}

void ZUICCrownInputSequencer::setOffset(double offset) {
    if (!std::isfinite(offset))
        return crownLog().error("Ignoring crown offset %f", offset);
    moveTo(offset);
}

bool ZUICCrownInputSequencer::moveTo(double offset) {
    const double clamped = std::clamp(offset, start_, end_);
    if (clamped == offset_)
        return false;
    offset_ = clamped;
    if (auto d = delegate.lock())
        d->crownInputSequencerOffsetDidChange(*this);
    return true;
}

void ZUICCrownInputSequencer::updateWithCrownInputEvent(double revolutions) {
    if (!std::isfinite(revolutions))
        return crownLog().error("Ignoring crown event of %f revolutions", revolutions);
    setIdle(false);
    restartIdleTimer();
    moveTo(offset_ + revolutions * offsetPerRevolution * screenSpaceMultiplier);
}

void ZUICCrownInputSequencer::setIdle(bool idle) {
    if (idle_ == idle)
        return;
    idle_ = idle;
    if (auto d = delegate.lock())
        d->crownInputSequencerIdleDidChange(*this);
}

void ZUICCrownInputSequencer::restartIdleTimer() {
    if (idleTimer_)
        idleTimer_->invalidate();
    std::weak_ptr<ZUICCrownInputSequencer> weak = weak_from_this();
    idleTimer_ = JXTimer::scheduledTimerWithTimeInterval(kIdleSeconds, false, [weak](JXTimer&) {
        if (auto self = weak.lock())
            self->setIdle(true);
    });
}

} // namespace platform::ui
