#include "platform/dispatch/ThreadPool.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/Signals.h"

#include <system_error>
#include <thread>

namespace platform::dispatch {

static thread_local Work* tKept = nullptr;

ThreadPool::KeepFirst::KeepFirst(Work& slot) : saved_(tKept) {
    tKept = &slot;
}

ThreadPool::KeepFirst::~KeepFirst() {
    tKept = saved_;
}

ThreadPool& ThreadPool::shared() {
    static auto* pool = new ThreadPool;
    return *pool;
}

// Notified after unlocking, so that the woken worker does not run into the lock still held
// here; the pool is never destroyed.
void ThreadPool::submit(Work work) {
    if (tKept && !*tKept) {
        *tKept = std::move(work);
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.push_back(std::move(work));
        if (idle_ >= work_.size() || threads_ >= kMaxThreads) {
            lock.unlock();
            available_.notify_one();
            return;
        }
        ++threads_;
    }
    try {
        std::thread([this] { runWorker(); }).detach();
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (--threads_ == 0)
            detail::fatal("cannot start a worker thread");
        available_.notify_one();
    }
}

void ThreadPool::runWorker() {
    detail::blockAsyncSignals();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (work_.empty()) {
            ++idle_;
            bool got = available_.wait_for(lock, kIdleExit, [&] { return !work_.empty(); });
            --idle_;
            if (!got) {
                --threads_;
                return;
            }
        }
        Work work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        work();
        work = Work();
        lock.lock();
    }
}

} // namespace platform::dispatch
