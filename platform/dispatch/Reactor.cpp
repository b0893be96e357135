#include "platform/dispatch/Reactor.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/ProcessCredentials.h"
#include "platform/dispatch/Signals.h"
#include "platform/dispatch/ThreadPool.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <cstring>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform::dispatch {

namespace {

// Threads that wait for descriptors at all times: one takes an event and runs what it hands
// on, the other keeps watching, so the common case never starts a thread.
constexpr int kSpareThreads = 2;
// A thread beyond the spares leaves after waiting this long for an event.
constexpr int kIdleExitMilliseconds = 10'000;
constexpr int kBatch = 32;
// The timer's id in epoll; registrations count from 1.
constexpr std::uint64_t kTimerId = 0;
// Set in the child of a fork (see inForkedChild).
std::atomic<bool> gForkedChild{false};

} // namespace

// The arms the callbacks of this thread's current events left to it, while they run.
thread_local Reactor::Deferrals* Reactor::tDeferred_ = nullptr;
thread_local bool Reactor::tMayWait_ = false;

class Reactor::DeferScope {
public:
    explicit DeferScope(Deferrals& slot) : saved_(tDeferred_) { tDeferred_ = &slot; }
    ~DeferScope() { tDeferred_ = saved_; }
    DeferScope(const DeferScope&) = delete;
    DeferScope& operator=(const DeferScope&) = delete;

private:
    Deferrals* saved_;
};

Reactor& Reactor::shared() {
    static auto* reactor = new Reactor;
    return *reactor;
}

Reactor::Reactor() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll_ < 0)
        detail::fatal(std::string("epoll_create1: ") + std::strerror(errno));
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.u64 = kTimerId;
    if (timer_ < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, timer_, &event) != 0)
        detail::fatal(std::string("reactor timer: ") + std::strerror(errno));
    for (int i = 0; i < kSpareThreads; ++i)
        if (!startThread())
            detail::fatal("cannot start a reactor thread");
    pthread_atfork([] { shared().armListedNow(); }, nullptr, [] { gForkedChild = true; });
}

bool Reactor::inForkedChild() {
    return gForkedChild.load(std::memory_order_relaxed);
}

// Beyond the spares, a reactor thread is one running a handler it kept: no more of those than
// the pool runs at once; past that the handler goes to the pool.
int Reactor::maxThreads() {
    static const int max = kSpareThreads + int(ThreadPool::shared().limits().width);
    return max;
}

bool Reactor::startThread() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (threads_ >= maxThreads())
            return false;
        ++threads_;
    }
    if (spawnThread())
        return true;
    std::lock_guard<std::mutex> guard(mutex_);
    --threads_;
    return false;
}

// The thread is counted by the caller before it exists.
bool Reactor::spawnThread() {
    try {
        std::thread([this] { run(); }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Every registration is one-shot in epoll, so that an event wakes one thread and no other
// thread sees the descriptor until it is armed again.
std::uint64_t Reactor::add(int fd, std::uint32_t events, Callback callback) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::uint64_t id = ++nextId_;
    epoll_event event{};
    event.events = events | EPOLLONESHOT;
    event.data.u64 = id;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0)
        return 0;
    registrations_.emplace(id, std::make_shared<Registration>(Registration{
                                   fd, events, (events & EPOLLONESHOT) != 0, std::move(callback)}));
    return id;
}

void Reactor::rearm(int fd, std::uint64_t id, std::uint32_t events) {
    epoll_event event{};
    event.events = events | EPOLLONESHOT;
    event.data.u64 = id;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
}

void Reactor::remove(int fd, std::uint64_t id) {
    std::shared_ptr<Registration> dropped;
    std::lock_guard<std::mutex> guard(mutex_);
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    auto it = registrations_.find(id);
    if (it == registrations_.end())
        return;
    dropped = std::move(it->second);
    registrations_.erase(it);
}

void Reactor::run() {
    detail::blockAsyncSignals();
    detail::takeProcessCredentials();
    epoll_event events[kBatch];
    // Kept across events, so that deferring costs no allocation.
    Deferrals deferred, next;
    for (;;) {
        ++waiting_;
        int n = epoll_wait(epoll_, events, kBatch, kIdleExitMilliseconds);
        --waiting_;
        if (n < 0 && errno != EINTR)
            detail::fatal(std::string("epoll_wait: ") + std::strerror(errno));
        if (n == 0 && retire())
            return;
        Work kept;
        {
            ThreadPool::KeepFirst keep(kept);
            DeferScope scope(deferred);
            for (int i = 0; i < n; ++i) {
                if (events[i].data.u64 == kTimerId)
                    timerFired();
                else
                    dispatch(events[i].data.u64, events[i].events);
            }
        }
        runKept(std::move(kept), deferred, next);
    }
}

// A level-triggered registration is armed again only while it is still registered: its
// descriptor may be closed, and its number reused, once remove() has returned.
void Reactor::dispatch(std::uint64_t id, std::uint32_t events) {
    std::shared_ptr<Registration> registration;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = registrations_.find(id);
        if (it == registrations_.end())
            return;
        registration = it->second;
    }
    registration->callback(events);
    if (registration->oneShot)
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    if (registrations_.count(id))
        rearm(registration->fd, id, registration->events);
}

// Runs here only while another thread watches; with none left and none to be had, the block
// goes to the pool after all. The descriptors whose arming waits for the block are read again
// once it returns, which may keep another block, and so on until one is read dry.
void Reactor::runKept(Work work, Deferrals& deferred, Deferrals& next) {
    while (work) {
        if (!beginKeeping()) {
            ThreadPool::shared().submit(std::move(work));
            break;
        }
        const std::uint64_t token = watch(deferred);
        work();
        work = Work();
        --keeping_;
        // Armed by another thread meanwhile: the reading is that thread's now.
        if (!unwatch(token))
            deferred.clear();
        next.clear();
        {
            ThreadPool::KeepFirst keep(work);
            DeferScope scope(next);
            tMayWait_ = deferred.size() == 1;
            for (auto& d : deferred)
                if (auto alive = d.lock())
                    alive->resume();
            tMayWait_ = false;
        }
        deferred.swap(next);
    }
    for (auto& d : deferred)
        if (auto alive = d.lock())
            alive->arm();
    deferred.clear();
    next.clear();
}

// This thread goes into a kept block only while another thread is in epoll_wait or on its way
// back there (a thread handling an event just now counts: it is back soon), or one can be
// started to. The check and the count are one step: two threads that both saw the other
// watching would otherwise leave nobody to read the sockets.
bool Reactor::beginKeeping() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (threads_.load() - keeping_.load() >= 2) {
            ++keeping_;
            return true;
        }
        if (threads_.load() >= maxThreads())
            return false;
        ++threads_;
        ++keeping_;
    }
    if (spawnThread())
        return true;
    std::lock_guard<std::mutex> guard(mutex_);
    --threads_;
    --keeping_;
    return false;
}

bool Reactor::deferRearm(std::weak_ptr<Deferred> deferred) {
    if (!tDeferred_)
        return false;
    tDeferred_->push_back(std::move(deferred));
    return true;
}

bool Reactor::beginWaiting() {
    if (!tMayWait_)
        return false;
    tMayWait_ = false;
    return shared().beginKeeping();
}

void Reactor::endWaiting() {
    --shared().keeping_;
}

// ---- arms owed past the limit ------------------------------------------------------------

// 0 when nothing is owed.
std::uint64_t Reactor::watch(const Deferrals& deferred) {
    if (deferred.empty())
        return 0;
    Watch w{0, std::chrono::steady_clock::now(), &deferred};
    std::lock_guard<std::mutex> guard(watchMutex_);
    const std::uint64_t token = w.token = ++nextWatch_;
    watches_.push_back(std::move(w));
    if (!timerArmed_)
        armTimerLocked(kDeferLimit);
    return token;
}

void Reactor::armSoon(std::weak_ptr<Deferred> deferred) {
    std::lock_guard<std::mutex> guard(watchMutex_);
    soon_.emplace_back(std::chrono::steady_clock::now(), std::move(deferred));
    if (!timerArmed_)
        armTimerLocked(kDeferLimit);
}

void Reactor::armListedNow() {
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::weak_ptr<Deferred>>> due;
    {
        std::lock_guard<std::mutex> guard(watchMutex_);
        due.swap(soon_);
    }
    for (auto& [since, d] : due)
        if (auto alive = d.lock())
            alive->arm();
}

// False when the timer armed them already. The timer is left to fire: it finds nothing due
// and stops.
bool Reactor::unwatch(std::uint64_t token) {
    if (token == 0)
        return true;
    std::lock_guard<std::mutex> guard(watchMutex_);
    for (auto it = watches_.begin(); it != watches_.end(); ++it)
        if (it->token == token) {
            watches_.erase(it);
            return true;
        }
    return false;
}

void Reactor::armTimerLocked(std::chrono::steady_clock::duration after) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(after).count();
    ns = std::max<decltype(ns)>(ns, 1);
    itimerspec spec{};
    spec.it_value.tv_sec = ns / 1'000'000'000;
    spec.it_value.tv_nsec = ns % 1'000'000'000;
    timerArmed_ = timerfd_settime(timer_, 0, &spec, nullptr) == 0;
}

// Watches past the limit are armed now, and dropped: the block that owes them runs on. So are
// the registrations listed by armSoon() that long ago.
void Reactor::timerFired() {
    std::uint64_t expirations;
    while (::read(timer_, &expirations, sizeof expirations) > 0) {
    }
    Deferrals due;
    {
        std::lock_guard<std::mutex> guard(watchMutex_);
        const auto now = std::chrono::steady_clock::now();
        auto oldest = std::chrono::steady_clock::time_point::max();
        for (auto it = watches_.begin(); it != watches_.end();) {
            if (now - it->since < kDeferLimit) {
                oldest = std::min(oldest, it->since);
                ++it;
                continue;
            }
            due.insert(due.end(), it->arms->begin(), it->arms->end());
            it = watches_.erase(it);
        }
        auto firstLeft = soon_.begin();
        while (firstLeft != soon_.end() && now - firstLeft->first >= kDeferLimit)
            due.push_back(std::move((firstLeft++)->second));
        soon_.erase(soon_.begin(), firstLeft);
        if (!soon_.empty())
            oldest = std::min(oldest, soon_.front().first);
        timerArmed_ = false;
        if (oldest != std::chrono::steady_clock::time_point::max())
            armTimerLocked(oldest + kDeferLimit - now);
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.u64 = kTimerId;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, timer_, &event);
    for (auto& d : due)
        if (auto alive = d.lock())
            alive->arm();
}

bool Reactor::retire() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (waiting_.load() < kSpareThreads)
        return false;
    --threads_;
    return true;
}

} // namespace platform::dispatch
