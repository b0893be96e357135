#pragma once

#include "platform/dispatch/Work.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace platform::dispatch {

// The threads behind the global queues. It grows a thread whenever work waits and none is
// idle, so a block that blocks (a sync, a semaphore wait) never starves the rest; idle
// threads leave after a while. Quality of service does not change how work runs.
class ThreadPool {
public:
    static ThreadPool& shared();

    void submit(Work work);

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
    static constexpr std::size_t kMaxThreads = 512;
    static constexpr std::chrono::seconds kIdleExit{10};

    ThreadPool() = default;
    void runWorker();

    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<Work> work_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
};

} // namespace platform::dispatch
