#pragma once

#include "platform/dispatch/ClockCondition.h"

namespace platform::dispatch {

// A counting semaphore whose timed waits read the Clock.
class Semaphore {
public:
    explicit Semaphore(long value = 0) : value_(value) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void signal();
    void wait();
    // False when `timeout` (scaled) passes first.
    bool wait(Clock::Duration timeout);
    bool waitUntil(Clock::TimePoint deadline);

private:
    ClockCondition condition_;
    long value_;
};

} // namespace platform::dispatch
