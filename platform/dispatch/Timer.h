#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"

#include <functional>
#include <memory>
#include <mutex>

namespace platform::dispatch {

class TimerSource;

// A run-loop timer: fires once, on the main queue unless given another, and can be moved or
// invalidated until then. A valid timer keeps itself alive; after it fires or is invalidated
// it does nothing more.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    static std::shared_ptr<Timer> scheduled(Clock::Duration delay, std::function<void()> fn,
                                            std::shared_ptr<Queue> queue = nullptr);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setFireDate(Clock::TimePoint when);
    // Clock::deadline(delay): scaled.
    void setFireAfter(Clock::Duration delay);
    Clock::TimePoint fireDate() const;

    void invalidate();
    bool isValid() const;

private:
    explicit Timer(std::function<void()> fn) : fn_(std::move(fn)) {}

    void fire();
    std::function<void()> end();

    mutable std::mutex mutex_;
    std::shared_ptr<TimerSource> source_;
    std::function<void()> fn_;
    Clock::TimePoint fireDate_{};
    bool valid_ = true;
};

} // namespace platform::dispatch
