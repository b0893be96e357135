#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::tube {

// The requests the whole process has taken in and not yet finished handling, over every
// server connection. At the bound, a channel with a request ready leaves it (and what follows
// it) in its socket and waits its turn, so a flood on many connections queues in the kernel
// rather than in the process and the thread pool still has threads for the process's own
// work. The bound sits below the pool's, leaving that room.
class RequestGate {
public:
    // The setting: a whole number, at least 1 (read when the shared gate is made).
    static constexpr const char* kLimitEnvironment = "VELBIN_TUBE_REQUESTS_RUNNING";

    static RequestGate& shared();
    // Three quarters of the pool's threads, or the setting.
    static std::size_t defaultLimit();
    static std::optional<std::size_t> parseLimit(const char* text);

    explicit RequestGate(std::size_t limit) : limit_(limit) {}
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // One request, counted until the token goes (on any thread).
    std::shared_ptr<void> enter();
    // Whether the gate is at its bound now.
    bool full() const;
    // At the bound: `room` is kept, and run (on the thread that made the room) once the
    // waiters before it have had theirs; it says false when its channel has gone, and the
    // turn passes on. True when kept; false, with room now, when not.
    bool waitForRoom(std::function<bool()> room);
    // A waiter gave up its turn: the room there is goes to the next.
    void passOn();

    std::size_t limit() const { return limit_; }
    std::size_t running() const;

private:
    void leave();
    void wakeWhileRoom(std::unique_lock<std::mutex>& lock);

    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::size_t running_ = 0;
    std::deque<std::function<bool()>> waiters_;
};

} // namespace platform::tube
