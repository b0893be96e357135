#pragma once

#include "platform/dispatch/Work.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace platform::dispatch {

// The threads behind the global queues. Quality of service does not change how work runs.
//
// Bound: at most `width` workers run at once (one a core), and at most `maxThreads` exist.
// The pool grows past its width only while workers wait in a known blocking wait (a sync, a
// semaphore or group wait, a synchronous reply; see BlockingWait): the work they wait for can
// then still get a thread, while work that blocks some other way (a busy or stuck handler)
// never pins more than `width` threads. Idle threads leave after a while.
//
// Awaited work (a serial queue's drain that a blocked worker waits for) goes before the
// rest, and gets a thread even when every thread is blocked: up to kReserveThreads past
// `maxThreads`, one for each level of such waits, which take awaited work only. So a pool
// thread never waits for good on work that needs a thread.
class ThreadPool {
public:
    struct Limits {
        std::size_t width = 0;
        std::size_t maxThreads = 0;
    };
    static constexpr std::size_t kDefaultMaxThreads = 64;
    // The setting: a whole number of threads, at least the width (read once, when the shared
    // pool is made).
    static constexpr const char* kMaxThreadsEnvironment = "VELBIN_DISPATCH_MAX_THREADS";

    static ThreadPool& shared();
    // The cores (at least 2) and the setting, or kDefaultMaxThreads without one.
    static Limits defaultLimits();
    static std::optional<std::size_t> parseMaxThreads(const char* text);

    // A pool of its own (tests). Its threads may outlive a test: it is never destroyed.
    explicit ThreadPool(Limits limits);
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(Work work);
    // Work a blocked worker waits for (see above).
    void submitAwaited(Work work);

    const Limits& limits() const { return limits_; }
    std::size_t threadCount();

    // Marks the calling worker, while alive, as waiting on other work; on any other thread it
    // does nothing. Nests.
    class BlockingWait {
    public:
        BlockingWait();
        ~BlockingWait();
        BlockingWait(const BlockingWait&) = delete;
        BlockingWait& operator=(const BlockingWait&) = delete;

    private:
        ThreadPool* pool_;
    };

    // While alive, the first work the calling thread submits goes into `slot` instead, for
    // the caller to run itself (the reactor, after a callback); later work goes as usual.
    class KeepFirst {
    public:
        explicit KeepFirst(Work& slot);
        ~KeepFirst();
        KeepFirst(const KeepFirst&) = delete;
        KeepFirst& operator=(const KeepFirst&) = delete;

    private:
        Work* saved_;
    };

private:
    static constexpr std::chrono::seconds kIdleExit{10};
    static constexpr std::size_t kReserveThreads = 4;

    bool shouldGrowLocked() const;
    bool shouldGrowForAwaitedLocked() const;
    std::size_t runningLocked() const { return threads_ - idle_ - blocked_; }
    bool takeLocked(Work& work);
    void startWorker();
    void runWorker();
    void blocked();
    void unblocked();

    const Limits limits_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<Work> work_;
    std::deque<Work> awaited_;
    std::size_t threads_ = 0; // including those starting
    std::size_t idle_ = 0;
    std::size_t blocked_ = 0;
};

} // namespace platform::dispatch
