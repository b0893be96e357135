#pragma once

#include "platform/dispatch/Clock.h"

#include <chrono>
#include <cstddef>
#include <mutex>

namespace platform {

// Time that moves only when a test moves it. Made by Clock::installManual(); real time returns
// when it is destroyed, and timers and afters scheduled under it that never fired are dropped
// with it (that timeline ends with the test).
class ManualClock {
public:
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    Clock::TimePoint now() const { return Clock::now(); }

    // Moves time forward by d (not scaled). Before it returns, every timer and `after` due by
    // then has fired, in order of due time (equal times in the order they were scheduled), on
    // this thread: their blocks are on their queues. Timed waits that expire are woken.
    void advance(Clock::Duration d);
    void advanceTo(Clock::TimePoint t);

    void setWallNow(std::chrono::system_clock::time_point t);

    // Threads now blocked in a timed wait (semaphore, group, sleep, run loop with a deadline):
    // lets a test know its waiter has started before it advances.
    std::size_t timedWaiters() const;
    void waitForTimedWaiters(std::size_t n) const;

private:
    friend class Clock;
    ManualClock() = default;

    std::mutex advanceMutex_;
};

} // namespace platform
