#pragma once

#include "platform/dispatch/Scheduler.h"
#include "platform/dispatch/Source.h"

#include <mutex>
#include <optional>

namespace platform::dispatch {

// Fires at a start time and then, if given an interval, every interval after it; data() is
// the number of fires since the last handler call. Leeway is accepted and ignored.
class TimerSource final : public Source {
public:
    static std::shared_ptr<TimerSource> create(std::shared_ptr<Queue> queue);
    ~TimerSource() override;

    // Starts (or moves) the timer: the first fire after `start`; both durations are scaled.
    void setTimer(Clock::Duration start, std::optional<Clock::Duration> interval = std::nullopt,
                  Clock::Duration leeway = {});
    // The same from an absolute start; kForever parks the timer.
    void setTimer(Clock::TimePoint start, std::optional<Clock::Duration> interval = std::nullopt,
                  Clock::Duration leeway = {});

private:
    explicit TimerSource(std::shared_ptr<Queue> queue) : Source(std::move(queue)) {}

    void scheduleLocked(Clock::TimePoint due);
    void fired(std::uint64_t generation, Clock::TimePoint due);
    void disarm() override;

    std::mutex timerMutex_;
    Scheduler::Handle handle_;
    std::uint64_t generation_ = 0; // bumped on every reset, so a stale fire is ignored
    std::optional<Clock::Duration> interval_;
    bool disarmed_ = false;
};

} // namespace platform::dispatch
