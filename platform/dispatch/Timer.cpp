/*
 * A one-shot timer built on a TimerSource. The timer, its source and the source's event handler
 * refer to each other in a ring, which end() breaks by moving source_ out and cancelling it.
 * Firing and invalidating both go through end(), so whichever comes first takes the function.
 */
#include "platform/dispatch/Timer.h"

#include "platform/dispatch/TimerSource.h"

namespace platform::dispatch {

std::shared_ptr<Timer> Timer::scheduled(Clock::Duration delay, std::function<void()> fn,
                                        std::shared_ptr<Queue> queue) {
    std::shared_ptr<Timer> timer(new Timer(std::move(fn)));
    auto source = TimerSource::create(queue ? std::move(queue) : mainQueue());
    // The handler's reference keeps a valid timer alive; cancelling the source releases it.
    source->setEventHandler([timer] { timer->fire(); });
    {
        // source_ must be set before setFireAfter(), which passes the due time to it.
        std::lock_guard<std::mutex> guard(timer->mutex_);
        timer->source_ = source;
    }
    timer->setFireAfter(delay);
    source->resume();
    return timer;
}

Timer::~Timer() = default;

void Timer::setFireDate(Clock::TimePoint when) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!valid_)
        return;
    fireDate_ = when;
    source_->setTimer(when);
}

void Timer::setFireAfter(Clock::Duration delay) {
    setFireDate(Clock::deadline(delay));
}

Clock::TimePoint Timer::fireDate() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return fireDate_;
}

// Drops the function uncalled. One that fire() has already taken still runs.
void Timer::invalidate() {
    end();
}

bool Timer::isValid() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return valid_;
}

void Timer::fire() {
    if (auto fn = end())
        fn();
}

std::function<void()> Timer::end() {
    std::shared_ptr<TimerSource> source;
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!valid_)
            return nullptr;
        valid_ = false;
        fn = std::move(fn_);
        source = std::move(source_);
    }
    // Cancelled after unlocking, so that mutex_ is not held while the source does its own locking
    // and disarming.
    source->cancel();
    return fn;
}

} // namespace platform::dispatch
