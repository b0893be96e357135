#include "platform/dispatch/ThreadPool.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/ProcessCredentials.h"
#include "platform/dispatch/Signals.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

namespace platform::dispatch {

static thread_local Work* tKept = nullptr;
static thread_local ThreadPool* tPool = nullptr; // the pool the calling thread works for
static thread_local int tBlockedDepth = 0;

ThreadPool::KeepFirst::KeepFirst(Work& slot) : saved_(tKept) {
    tKept = &slot;
}

ThreadPool::KeepFirst::~KeepFirst() {
    tKept = saved_;
}

ThreadPool::BlockingWait::BlockingWait() : pool_(tPool) {
    if (pool_ && tBlockedDepth++ == 0)
        pool_->blocked();
}

ThreadPool::BlockingWait::~BlockingWait() {
    if (pool_ && --tBlockedDepth == 0)
        pool_->unblocked();
}

ThreadPool& ThreadPool::shared() {
    static auto* pool = new ThreadPool(defaultLimits());
    return *pool;
}

std::optional<std::size_t> ThreadPool::parseMaxThreads(const char* text) {
    if (!text || !*text)
        return std::nullopt;
    std::size_t n = 0;
    const char* end = text + std::strlen(text);
    auto [at, error] = std::from_chars(text, end, n);
    if (error != std::errc() || at != end || n == 0 || n > 4096)
        return std::nullopt;
    return n;
}

ThreadPool::Limits ThreadPool::defaultLimits() {
    std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
    std::size_t max =
        parseMaxThreads(std::getenv(kMaxThreadsEnvironment)).value_or(kDefaultMaxThreads);
    return Limits{std::min(cores, max), max};
}

ThreadPool::ThreadPool(Limits limits) : limits_(limits) {
    if (limits_.width == 0 || limits_.maxThreads < limits_.width)
        detail::fatal("thread pool limits out of order");
}

std::size_t ThreadPool::threadCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

// Work waits that no idle thread will take, and a thread more would run rather than wait
// behind those that do.
bool ThreadPool::shouldGrowLocked() const {
    if (idle_ >= work_.size() + awaited_.size() || threads_ >= limits_.maxThreads)
        return false;
    return runningLocked() < limits_.width;
}

// Awaited work that no idle thread will take: as above, or past the bound into the reserve
// when no thread runs at all (every one waits), since then none would ever come to it.
bool ThreadPool::shouldGrowForAwaitedLocked() const {
    if (idle_ >= awaited_.size())
        return false;
    if (threads_ < limits_.maxThreads)
        return runningLocked() < limits_.width;
    return runningLocked() == 0 && threads_ < limits_.maxThreads + kReserveThreads;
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
        if (!shouldGrowLocked()) {
            lock.unlock();
            available_.notify_one();
            return;
        }
        ++threads_;
    }
    startWorker();
}

void ThreadPool::submitAwaited(Work work) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        awaited_.push_back(std::move(work));
        if (!shouldGrowForAwaitedLocked()) {
            lock.unlock();
            available_.notify_one();
            return;
        }
        ++threads_;
    }
    startWorker();
}

// With threads_ already counting it.
void ThreadPool::startWorker() {
    try {
        std::thread([this] { runWorker(); }).detach();
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (--threads_ == 0)
            detail::fatal("cannot start a worker thread");
        available_.notify_one();
    }
}

// A worker about to wait on other work: the work queued behind it may need a thread, and
// awaited work put there while this thread still ran may now need one of the reserve.
void ThreadPool::blocked() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++blocked_;
        if (!shouldGrowLocked() && !shouldGrowForAwaitedLocked())
            return;
        ++threads_;
    }
    startWorker();
}

void ThreadPool::unblocked() {
    std::lock_guard<std::mutex> lock(mutex_);
    --blocked_;
}

// Awaited work first. A thread past the bound (a reserve one) takes nothing else, and leaves
// when there is none.
bool ThreadPool::takeLocked(Work& work) {
    std::deque<Work>* from = !awaited_.empty() ? &awaited_ : nullptr;
    if (!from && threads_ <= limits_.maxThreads && !work_.empty())
        from = &work_;
    if (!from)
        return false;
    work = std::move(from->front());
    from->pop_front();
    return true;
}

void ThreadPool::runWorker() {
    detail::blockAsyncSignals();
    detail::takeProcessCredentials();
    tPool = this;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        Work work;
        if (!takeLocked(work)) {
            if (threads_ > limits_.maxThreads) {
                // Back within the bound: an idle thread may take ordinary work again.
                --threads_;
                available_.notify_one();
                return;
            }
            ++idle_;
            bool got = available_.wait_for(lock, kIdleExit, [&] { return takeLocked(work); });
            --idle_;
            if (!got) {
                --threads_;
                return;
            }
        }
        lock.unlock();
        work();
        work = Work();
        lock.lock();
    }
}

} // namespace platform::dispatch
