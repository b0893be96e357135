/*
 * Drives the manual time kept by Clock. advanceTo() lets the scheduler set the time step by step
 * as it fires, then wakes timed waiters; the remaining methods forward to Clock.
 */
#include "platform/dispatch/ManualClock.h"

#include "platform/dispatch/Scheduler.h"

namespace platform {

ManualClock::~ManualClock() {
    Clock::uninstallManual();
}

void ManualClock::advance(Clock::Duration d) {
    if (d < Clock::Duration::zero())
        return;
    advanceTo(now() + d);
}

void ManualClock::advanceTo(Clock::TimePoint t) {
    // Makes the check against now() and the move one step among concurrent advances, so time never
    // runs back.
    std::lock_guard<std::mutex> guard(advanceMutex_);
    if (t < now())
        return;
    dispatch::Scheduler::shared().fireManually(
        t, [](Clock::TimePoint step) { Clock::setManualNow(step); });
    Clock::wakeTimedWaiters();
}

void ManualClock::setWallNow(std::chrono::system_clock::time_point t) {
    Clock::setManualWallNow(t);
}

std::size_t ManualClock::timedWaiters() const {
    return Clock::timedWaiterCount();
}

void ManualClock::waitForTimedWaiters(std::size_t n) const {
    Clock::waitForTimedWaiters(n);
}

} // namespace platform
