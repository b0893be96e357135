#include "platform/dispatch/Semaphore.h"

#include "platform/dispatch/ThreadPool.h"

namespace platform::dispatch {

void Semaphore::signal() {
    // The waiter may destroy the semaphore as soon as it sees the count: the notification
    // after unlocking touches only the condition's shared state.
    std::unique_lock<std::mutex> lock(condition_.mutex());
    ++value_;
    condition_.unlockAndNotifyOne(lock);
}

void Semaphore::wait() {
    waitUntil(Clock::kForever);
}

bool Semaphore::wait(Clock::Duration timeout) {
    return waitUntil(Clock::deadline(timeout));
}

bool Semaphore::waitUntil(Clock::TimePoint deadline) {
    std::unique_lock<std::mutex> lock(condition_.mutex());
    if (value_ > 0) {
        --value_;
        return true;
    }
    lock.unlock();
    ThreadPool::BlockingWait blocking;
    lock.lock();
    if (!condition_.waitUntil(lock, deadline, [this] { return value_ > 0; }))
        return false;
    --value_;
    return true;
}

} // namespace platform::dispatch
