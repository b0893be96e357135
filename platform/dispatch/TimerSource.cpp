#include "platform/dispatch/TimerSource.h"

#include <algorithm>

namespace platform::dispatch {

namespace {
// A repeating timer never fires more often than this, so that an advance over a long stretch
// ends.
constexpr Clock::Duration kMinimumInterval = std::chrono::microseconds(1);
} // namespace

std::shared_ptr<TimerSource> TimerSource::create(std::shared_ptr<Queue> queue) {
    return std::shared_ptr<TimerSource>(new TimerSource(std::move(queue)));
}

TimerSource::~TimerSource() {
    disarm();
}

void TimerSource::setTimer(Clock::Duration start, std::optional<Clock::Duration> interval,
                           Clock::Duration leeway) {
    setTimer(Clock::deadline(start), interval, leeway);
}

void TimerSource::setTimer(Clock::TimePoint start, std::optional<Clock::Duration> interval,
                           Clock::Duration) {
    std::lock_guard<std::mutex> guard(timerMutex_);
    if (disarmed_)
        return;
    Scheduler::shared().cancel(handle_);
    ++generation_;
    interval_.reset();
    if (interval)
        interval_ = std::max(Clock::scaled(*interval), kMinimumInterval);
    scheduleLocked(start);
}

void TimerSource::scheduleLocked(Clock::TimePoint due) {
    std::weak_ptr<TimerSource> weak = std::static_pointer_cast<TimerSource>(shared_from_this());
    handle_ = Scheduler::shared().schedule(due, [weak, generation = generation_, due] {
        if (auto self = weak.lock())
            self->fired(generation, due);
    });
}

void TimerSource::fired(std::uint64_t generation, Clock::TimePoint due) {
    std::uint64_t fires = 1;
    {
        std::lock_guard<std::mutex> guard(timerMutex_);
        if (generation != generation_ || disarmed_)
            return;
        handle_ = {};
        if (interval_) {
            // Fires the thread was too late for count now; the next one stays on the grid.
            // A manual clock steps to each due time, so it never skips.
            Clock::TimePoint now = Clock::now();
            std::int64_t missed = 0;
            if (!Clock::isManual() && now > due)
                missed = (now - due) / *interval_;
            fires += missed;
            scheduleLocked(due + *interval_ * (missed + 1));
        }
    }
    deliver(fires, Merge::Add);
}

void TimerSource::disarm() {
    std::lock_guard<std::mutex> guard(timerMutex_);
    disarmed_ = true;
    ++generation_;
    Scheduler::shared().cancel(handle_);
    handle_ = {};
}

} // namespace platform::dispatch
