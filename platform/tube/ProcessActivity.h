#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerSource.h"

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace platform::tube {

// What keeps this process busy, and the idle exit of on-demand daemons.
//
// Idle exit: when VELBIN_IDLE_EXIT_SECONDS holds a positive number (the service manager sets
// it for on-demand daemons) and a Listener of this process has been resumed, the process
// exits with status 0 once it has been idle for that long (scaled like every wait, see
// Clock). Idle means all three counts are 0 the whole time:
//   - open transactions (Transaction.h),
//   - open server-side connections: accepted by a listener, not yet invalid (client
//     connections this process made to other services do not count),
//   - requests being handled: a message or call handler running, or a request that expects
//     a reply whose reply context (Message, Reply, ReplyCallback) is still held unanswered.
// A connection waiting in a listening socket's backlog at that moment also holds it off.
class ProcessActivity {
public:
    enum class Kind { Transaction, Connection, Request };

    static ProcessActivity& shared();

    void begin(Kind kind);
    void end(Kind kind);
    size_t count(Kind kind) const;

    // Called by Listener::resume.
    void armIdleExit();
    void addListeningSocket(int fd);
    void removeListeningSocket(int fd);

    // "2", "0.5": a positive, finite number of seconds; none for anything else.
    static std::optional<Clock::Duration> parseIdleExitSeconds(const char* text);

    // Holds one Request count while alive.
    class RequestToken {
    public:
        RequestToken() { shared().begin(Kind::Request); }
        ~RequestToken() { shared().end(Kind::Request); }
        RequestToken(const RequestToken&) = delete;
        RequestToken& operator=(const RequestToken&) = delete;
    };

private:
    ProcessActivity() = default;

    bool idleLocked() const;
    void scheduleLocked();
    void timerFired();
    bool connectionsWaiting() const;

    mutable std::mutex mutex_;
    std::array<size_t, 3> counts_{};
    std::optional<Clock::Duration> idleDelay_;
    std::shared_ptr<dispatch::TimerSource> timer_;
    Clock::TimePoint idleDeadline_ = Clock::kForever;
    std::multiset<int> listening_;
};

} // namespace platform::tube
