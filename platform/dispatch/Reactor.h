#pragma once

#include "platform/dispatch/Work.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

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
class Reactor {
public:
    using Callback = std::function<void(std::uint32_t events)>;

    static Reactor& shared();

    // Watches fd for `events` (EPOLL* flags). 0 when epoll refuses the descriptor (errno set).
    std::uint64_t add(int fd, std::uint32_t events, Callback callback);
    // Arms a one-shot registration again.
    void rearm(int fd, std::uint64_t id, std::uint32_t events);
    void remove(int fd, std::uint64_t id);

private:
    struct Registration {
        int fd;
        std::uint32_t events;
        bool oneShot;
        Callback callback;
    };

    Reactor();
    static int maxThreads();
    bool startThread();
    void run();
    void dispatch(std::uint64_t id, std::uint32_t events);
    void runKept(Work work);
    bool retire();

    int epoll_ = -1;
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Registration>> registrations_;
    std::uint64_t nextId_ = 0;
    std::atomic<int> waiting_{0}; // threads in epoll_wait
    int threads_ = 0;             // under mutex_
};

} // namespace platform::dispatch
