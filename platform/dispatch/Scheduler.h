#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Work.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace platform::dispatch {

// The one timer heap behind every `after` and timer source, served by one thread. An action
// runs on that thread (or on the thread advancing a manual clock) and must be short: it puts
// a block on a queue.
class Scheduler {
public:
    struct Handle {
        Clock::TimePoint due{};
        std::uint64_t id = 0;
        explicit operator bool() const { return id != 0; }
    };

    static Scheduler& shared();

    // Runs `action` once the clock reaches `due`; kForever never fires.
    Handle schedule(Clock::TimePoint due, Work action);
    // True when the action was removed before it started.
    bool cancel(const Handle& handle);

    // The clock changed hands (manual installed or removed).
    void wake();
    // For the manual clock: fires, on the calling thread and in due order, everything due up to
    // `until`, calling step(due) before each so that now() reads the action's due time.
    void fireManually(Clock::TimePoint until, const std::function<void(Clock::TimePoint)>& step);
    // The manual clock went: what was scheduled on its timeline can never come due.
    void dropManualEntries();

private:
    struct Entry {
        Work action;
        bool manual = false;
    };
    using Key = std::pair<Clock::TimePoint, std::uint64_t>;

    Scheduler();
    void run();
    bool readyToFire(Clock::TimePoint due) const;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Key, Entry> entries_;
    std::uint64_t nextId_ = 0;
    bool firing_ = false;    // the thread is running an action
    bool advancing_ = false; // a manual advance owns the heap
};

} // namespace platform::dispatch
