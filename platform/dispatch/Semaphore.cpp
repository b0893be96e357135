#include "platform/dispatch/Semaphore.h"

namespace platform::dispatch {

void Semaphore::signal() {
    // Notify under the lock: the waiter may destroy the semaphore as soon as it sees the count.
    std::lock_guard<std::mutex> guard(condition_.mutex());
    ++value_;
    condition_.notifyOne();
}

void Semaphore::wait() {
    waitUntil(Clock::kForever);
}

bool Semaphore::wait(Clock::Duration timeout) {
    return waitUntil(Clock::deadline(timeout));
}

bool Semaphore::waitUntil(Clock::TimePoint deadline) {
    std::unique_lock<std::mutex> lock(condition_.mutex());
    if (!condition_.waitUntil(lock, deadline, [this] { return value_ > 0; }))
        return false;
    --value_;
    return true;
}

} // namespace platform::dispatch
