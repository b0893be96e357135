/*
 * Runs actions when they fall due, earliest first, on one detached thread that sleeps until the
 * first entry is due or changed_ is notified. Under a manual clock, fireManually() runs them on
 * its caller's thread instead, and advancing_ holds the scheduler thread back meanwhile. Actions
 * run with mutex_ released, so they may schedule or cancel others.
 */
#include "platform/dispatch/Scheduler.h"

#include "platform/dispatch/ProcessCredentials.h"
#include "platform/dispatch/Signals.h"

#include <thread>
#include <vector>

namespace platform::dispatch {

Scheduler& Scheduler::shared() {
    // Never deleted, because the detached thread uses it until the process ends.
    static auto* scheduler = new Scheduler;
    return *scheduler;
}

Scheduler::Scheduler() {
    std::thread([this] { run(); }).detach();
}

Scheduler::Handle Scheduler::schedule(Clock::TimePoint due, Work action) {
    if (due == Clock::kForever)
        return {};
    std::lock_guard<std::mutex> guard(mutex_);
    // The id keeps keys distinct when two actions share a due time.
    Handle handle{due, ++nextId_};
    entries_.emplace(Key{due, handle.id}, Entry{std::move(action), Clock::isManual()});
    changed_.notify_all();
    return handle;
}

bool Scheduler::cancel(const Handle& handle) {
    if (!handle)
        return false;
    Work dropped;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = entries_.find(Key{handle.due, handle.id});
        // Also the case once an entry was taken out to fire: its action may be running still.
        if (it == entries_.end())
            return false;
        dropped = std::move(it->second.action);
        entries_.erase(it);
    }
    return true; // `dropped` goes here, outside the lock: its captures may call back in
}

void Scheduler::wake() {
    std::lock_guard<std::mutex> guard(mutex_);
    changed_.notify_all();
}

bool Scheduler::readyToFire(Clock::TimePoint due) const {
    if (Clock::isManual())
        return !advancing_ && due <= Clock::now();
    return due <= std::chrono::steady_clock::now();
}

void Scheduler::run() {
    detail::blockAsyncSignals();
    detail::takeProcessCredentials();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (entries_.empty()) {
            changed_.wait(lock);
            continue;
        }
        Clock::TimePoint due = entries_.begin()->first.first;
        if (!readyToFire(due)) {
            // A manual clock moves only in advance(), which notifies.
            if (Clock::isManual())
                changed_.wait(lock);
            else
                changed_.wait_until(lock, due);
            // Looks at the map afresh: an earlier entry may have arrived, or this one been
            // cancelled.
            continue;
        }
        auto node = entries_.extract(entries_.begin());
        // Raised under the same lock as the extraction, so fireManually() cannot miss an action in
        // flight.
        firing_ = true;
        lock.unlock();
        node.mapped().action();
        node = {};
        lock.lock();
        firing_ = false;
        changed_.notify_all();
    }
}

void Scheduler::fireManually(Clock::TimePoint until,
                             const std::function<void(Clock::TimePoint)>& step) {
    std::unique_lock<std::mutex> lock(mutex_);
    advancing_ = true;
    // An action the thread already started must land before anything fired here.
    changed_.wait(lock, [&] { return !firing_; });
    while (!entries_.empty() && entries_.begin()->first.first <= until) {
        auto node = entries_.extract(entries_.begin());
        // Called with mutex_ held, so `step` must not schedule or cancel. With entries due at 5
        // and 8 and `until` 10, it gets 5, 8, then 10; an entry for 7 added by the first action
        // fires between them.
        step(node.key().first);
        lock.unlock();
        node.mapped().action();
        node = {};
        lock.lock();
    }
    step(until);
    advancing_ = false;
    changed_.notify_all();
}

void Scheduler::dropManualEntries() {
    // Outlives the guard, so the actions' captures are destroyed after mutex_ is released.
    std::vector<Work> dropped;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (!it->second.manual) {
                ++it;
                continue;
            }
            dropped.push_back(std::move(it->second.action));
            it = entries_.erase(it);
        }
        changed_.notify_all();
    }
}

} // namespace platform::dispatch
