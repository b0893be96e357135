#pragma once

#include "platform/dispatch/Clock.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

namespace detail {
// Shared with the manual clock's list of timed waiters, which may still hold it for a moment
// after the waiting object is gone.
struct ClockWaitState {
    std::mutex mutex;
    std::condition_variable cv;
};
} // namespace detail

// A condition variable whose deadlines are read from platform::Clock, so that a manual clock's
// advance() expires them. Its state is guarded by mutex().
class ClockCondition {
public:
    ClockCondition();
    ClockCondition(const ClockCondition&) = delete;
    ClockCondition& operator=(const ClockCondition&) = delete;

    std::mutex& mutex() { return state_->mutex; }
    void notifyOne() { state_->cv.notify_one(); }
    void notifyAll() { state_->cv.notify_all(); }
    // Unlocks `lock` (held on mutex()), then notifies one waiter, which so wakes to a free
    // lock. Safe when the waiter destroys this condition as soon as it gets the lock.
    void unlockAndNotifyOne(std::unique_lock<std::mutex>& lock) {
        std::shared_ptr<detail::ClockWaitState> state = state_;
        lock.unlock();
        state->cv.notify_one();
    }

    // With `lock` held on mutex(): waits until pred() holds (true) or the clock reaches
    // `deadline` (false). A non-zero `poll` bounds each sleep in real time and then returns
    // pred(), for callers whose condition changes without a notification.
    bool waitUntil(std::unique_lock<std::mutex>& lock, Clock::TimePoint deadline,
                   const std::function<bool()>& pred, std::chrono::nanoseconds poll = {});
    void wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& pred);

private:
    std::shared_ptr<detail::ClockWaitState> state_;
};

} // namespace platform
