#pragma once

#include "platform/dispatch/Work.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform::dispatch {

// The epoll threads behind the read and signal sources and the tube channels. A callback runs
// on one of them and must be short; it may still run once just after remove() returns, so it
// must hold only weak references to what it serves.
//
// One registration's callback never runs on two threads at once: a level-triggered one is
// armed again once its callback returns; a one-shot one (EPOLLONESHOT) waits for rearm().
//
// The first block a callback hands the thread pool (the handler of what it read) is run by
// the same thread once the callback returns, rather than by a pool thread woken for it while
// this one goes back to sleep. Another reactor thread is waiting for descriptors meanwhile
// (one is started when none is), so a long block holds up no other descriptor. There are at
// most two threads more than the pool's width; past that the block goes to the pool.
//
// A one-shot callback may leave its descriptor unarmed while that block runs (deferRearm):
// what the peer sends meanwhile then wakes nobody, and the thread reads it itself once the
// block returns, as a single-threaded server would. A block that runs longer than
// kDeferLimit has the descriptor armed by another reactor thread, so that a long handler
// never keeps its own socket unwatched for long. armSoon() bounds the same way a descriptor
// that a thread outside the reactor left unarmed, expecting to read it again itself. When that
// descriptor alone waits for the thread, the thread may also block reading it for a while
// (beginWaiting), counted as running a kept block, so that a peer whose next request comes
// soon wakes it directly.
class Reactor {
public:
    using Callback = std::function<void(std::uint32_t events)>;
    static constexpr std::chrono::microseconds kDeferLimit{10'000};

    // What a callback leaves unarmed for deferRearm(), held weakly by the reactor.
    class Deferred {
    public:
        virtual ~Deferred() = default;
        // On this thread after the block the callback handed on: read on, then arm or defer
        // again.
        virtual void resume() = 0;
        // Arm the registration, from this thread or another.
        virtual void arm() = 0;
    };

    static Reactor& shared();

    // Watches fd for `events` (EPOLL* flags). 0 when epoll refuses the descriptor (errno set).
    std::uint64_t add(int fd, std::uint32_t events, Callback callback);
    // Arms a one-shot registration again.
    void rearm(int fd, std::uint64_t id, std::uint32_t events);
    void remove(int fd, std::uint64_t id);

    // From a callback on a reactor thread, instead of arming its registration: resume() runs
    // on this thread after the block the callback handed on; arm() at once when no such block
    // is run here, or from another reactor thread once the block has run for kDeferLimit.
    // Neither runs once `deferred` has gone. False anywhere else, having kept nothing: arm it
    // yourself.
    static bool deferRearm(std::weak_ptr<Deferred> deferred);

    // From resume(), for the one descriptor this thread left unarmed: true when the thread may
    // block reading it for a while, counted meanwhile as one running a kept block (another
    // thread watches the rest; one is started when none does). endWaiting() once the read
    // returns. False, having counted nothing, when it must arm the descriptor instead: other
    // descriptors wait for this thread too, or no other thread could watch.
    static bool beginWaiting();
    static void endWaiting();

    // For a registration left unarmed outside a callback: arm() runs on a reactor thread once
    // kDeferLimit has passed, unless `deferred` has gone. The caller keeps it from being
    // listed twice.
    void armSoon(std::weak_ptr<Deferred> deferred);
    // In a child forked without exec, which shares the epoll instance with its parent but has
    // none of its threads: nothing may be left to armSoon() there, and the parent arms what
    // it listed before the fork, so that neither arms the other's socket later.
    static bool inForkedChild();

private:
    struct Registration {
        int fd;
        std::uint32_t events;
        bool oneShot;
        Callback callback;
    };
    using Deferrals = std::vector<std::weak_ptr<Deferred>>;
    class DeferScope;
    static thread_local Deferrals* tDeferred_;
    // In resume(), while the descriptor resumed is the only one this thread owes an arm.
    static thread_local bool tMayWait_;
    // Arms still owed while a thread runs a kept block, from when. `arms` is that thread's,
    // left alone by it until the watch is taken back.
    struct Watch {
        std::uint64_t token;
        std::chrono::steady_clock::time_point since;
        const Deferrals* arms;
    };

    Reactor();
    static int maxThreads();
    bool startThread();
    bool spawnThread();
    void run();
    void dispatch(std::uint64_t id, std::uint32_t events);
    void runKept(Work work, Deferrals& deferred, Deferrals& next);
    bool beginKeeping();
    bool retire();
    std::uint64_t watch(const Deferrals& deferred);
    bool unwatch(std::uint64_t token);
    void armTimerLocked(std::chrono::steady_clock::duration after);
    void armListedNow();
    void timerFired();

    int epoll_ = -1;
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Registration>> registrations_;
    std::uint64_t nextId_ = 0;
    std::atomic<int> waiting_{0}; // threads in epoll_wait
    std::atomic<int> keeping_{0}; // threads running a kept block; raised under mutex_
    std::atomic<int> threads_{0}; // changed under mutex_

    int timer_ = -1; // a timerfd: when the oldest watch is due
    std::mutex watchMutex_;
    std::vector<Watch> watches_;
    // Registrations to arm once due (armSoon), in the order listed.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::weak_ptr<Deferred>>> soon_;
    std::uint64_t nextWatch_ = 0;
    bool timerArmed_ = false;
};

} // namespace platform::dispatch
