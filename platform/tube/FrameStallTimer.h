#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Scheduler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::tube {

// Notices an unfinished frame that stops arriving: its bytes count against the process's
// budget for unfinished frames, so a peer must not keep them by going quiet. Measured on the
// platform clock from the last bytes that came.
class FrameStallTimer {
public:
    static constexpr Clock::Duration kStallTimeout = std::chrono::seconds(10);

    // `stalled` runs once, on the clock's thread, and must be short (close the socket).
    explicit FrameStallTimer(std::function<void()> stalled);
    ~FrameStallTimer();
    FrameStallTimer(const FrameStallTimer&) = delete;
    FrameStallTimer& operator=(const FrameStallTimer&) = delete;

    // After each read that brought bytes: whether a frame is unfinished now.
    void bytesArrived(bool unfinished);

private:
    struct State {
        std::mutex mutex;
        std::function<void()> stalled;
        dispatch::Scheduler::Handle pending;
        Clock::TimePoint lastBytes{};
        bool unfinished = false;
    };

    static void armLocked(const std::shared_ptr<State>& state, Clock::TimePoint due);
    static void fired(const std::weak_ptr<State>& weak);

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace platform::tube
