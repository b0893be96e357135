#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Scheduler.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::tube {

// Notices an unfinished frame that stops arriving or comes too slowly: its bytes count
// against the process's budget for unfinished frames, so a peer must not keep them by going
// quiet or by trickling. A frame may be quiet for kStallTimeout at most, and must come at
// kMinBytesPerSecond on average: it has kStallTimeout from its first byte, and one second
// more for every kMinBytesPerSecond that came. Measured on the platform clock.
class FrameStallTimer {
public:
    static constexpr Clock::Duration kStallTimeout = std::chrono::seconds(10);
    static constexpr size_t kMinBytesPerSecond = 512 * 1024;

    enum class Reason { StoppedArriving, TooSlow };

    // `stalled` runs once, on the clock's thread, and must be short (close the socket).
    explicit FrameStallTimer(std::function<void(Reason)> stalled);
    ~FrameStallTimer();
    FrameStallTimer(const FrameStallTimer&) = delete;
    FrameStallTimer& operator=(const FrameStallTimer&) = delete;

    // After each read that brought bytes: the bytes of the frame unfinished now (0: none),
    // and whether a frame ended before them (the measure starts again).
    void bytesArrived(size_t unfinishedBytes, bool frameEnded = false);

private:
    struct State {
        std::mutex mutex;
        std::function<void(Reason)> stalled;
        dispatch::Scheduler::Handle pending;
        Clock::TimePoint lastBytes{};
        Clock::TimePoint frameBegan{};
        size_t unfinished = 0;
    };

    static Clock::TimePoint dueLocked(const State& state, Reason& reason);
    static void armLocked(const std::shared_ptr<State>& state, Clock::TimePoint due);
    static void fired(const std::weak_ptr<State>& weak);

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace platform::tube
