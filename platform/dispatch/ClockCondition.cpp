#include "platform/dispatch/ClockCondition.h"

#include <algorithm>

namespace platform {

namespace {

// One sleep: until notified, the poll interval (when non-zero) or, on real time, the deadline.
// A manual clock's deadline is its advance()'s business.
void sleepOnce(detail::ClockWaitState& state, std::unique_lock<std::mutex>& lock, bool manual,
               Clock::TimePoint deadline, std::chrono::nanoseconds poll) {
    bool polling = poll > std::chrono::nanoseconds::zero();
    auto until = manual ? Clock::kForever : deadline;
    if (polling)
        until = std::min(until, std::chrono::steady_clock::now() + poll);
    if (until == Clock::kForever)
        state.cv.wait(lock);
    else
        state.cv.wait_until(lock, until);
}

} // namespace

ClockCondition::ClockCondition() : state_(std::make_shared<detail::ClockWaitState>()) {}

bool ClockCondition::waitUntil(std::unique_lock<std::mutex>& lock, Clock::TimePoint deadline,
                               const std::function<bool()>& pred, std::chrono::nanoseconds poll) {
    bool polling = poll > std::chrono::nanoseconds::zero();
    for (;;) {
        if (pred())
            return true;
        bool manual = Clock::isManual();
        // Only a wait that can expire is the manual clock's business; register before reading
        // the time so that an advance in between still wakes us.
        bool timed = manual && deadline != Clock::kForever;
        if (timed)
            Clock::addTimedWaiter(state_);
        bool expired = Clock::now() >= deadline;
        if (!expired)
            sleepOnce(*state_, lock, manual, deadline, poll);
        if (timed)
            Clock::removeTimedWaiter(state_);
        if (expired || polling)
            return pred();
    }
}

void ClockCondition::wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& pred) {
    waitUntil(lock, Clock::kForever, pred);
}

} // namespace platform
