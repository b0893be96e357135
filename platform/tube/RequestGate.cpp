/*
 * Counts requests by the lifetime of their tokens and keeps a queue of callbacks waiting for the
 * count to fall below the limit. Dropping a token leads through leave to wakeWhileRoom, which runs
 * waiters oldest first. One mutex guards count and queue. Entering never refuses, so callers must
 * ask full or waitForRoom beforehand.
 */
#include "platform/tube/RequestGate.h"

#include "platform/dispatch/ThreadPool.h"
#include "platform/tube/CountSetting.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace platform::tube {

RequestGate& RequestGate::shared() {
    static auto* gate = new RequestGate(defaultLimit());
    return *gate;
}

std::optional<std::size_t> RequestGate::parseLimit(const char* text) {
    return countSetting(text);
}

std::size_t RequestGate::defaultLimit() {
    if (auto set = parseLimit(std::getenv(kLimitEnvironment)))
        return *set;
    // With 10 threads the limit is 10 - 2 = 8; the floor of 1 covers a pool reporting 0.
    const std::size_t threads = dispatch::ThreadPool::shared().limits().maxThreads;
    return std::max<std::size_t>(1, threads - threads / 4);
}

std::shared_ptr<void> RequestGate::enter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++running_;
    }
    // A shared_ptr runs its deleter even for a null pointer, so the count drops with the last
    // copy. The token itself tests false, and the gate must outlive it.
    return std::shared_ptr<void>(nullptr, [this](void*) { leave(); });
}

bool RequestGate::full() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ >= limit_;
}

std::size_t RequestGate::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool RequestGate::waitForRoom(std::function<bool()> room) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested and queued under one lock, so no leave can slip between and miss this waiter.
    if (running_ < limit_)
        return false;
    waiters_.push_back(std::move(room));
    return true;
}

void RequestGate::leave() {
    std::unique_lock<std::mutex> lock(mutex_);
    --running_;
    wakeWhileRoom(lock);
}

void RequestGate::passOn() {
    std::unique_lock<std::mutex> lock(mutex_);
    wakeWhileRoom(lock);
}

// As many waiters as there is room for: a turn that found its channel gone, or went unused,
// is not lost. Each runs outside the lock (it may take a request at once).
void RequestGate::wakeWhileRoom(std::unique_lock<std::mutex>& lock) {
    std::size_t room = running_ < limit_ ? limit_ - running_ : 0;
    while (room > 0 && !waiters_.empty()) {
        std::function<bool()> next = std::move(waiters_.front());
        waiters_.pop_front();
        lock.unlock();
        bool taken = next();
        lock.lock();
        // A false return costs no room: with room 1, a refusal still lets the next waiter run.
        room -= taken ? 1 : 0;
    }
}

} // namespace platform::tube
