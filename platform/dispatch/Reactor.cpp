#include "platform/dispatch/Reactor.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/Signals.h"
#include "platform/dispatch/ThreadPool.h"

#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <system_error>
#include <thread>

namespace platform::dispatch {

namespace {

// Threads that wait for descriptors at all times: one takes an event and runs what it hands
// on, the other keeps watching, so the common case never starts a thread.
constexpr int kSpareThreads = 2;
// A thread beyond the spares leaves after waiting this long for an event.
constexpr int kIdleExitMilliseconds = 10'000;
constexpr int kBatch = 32;

} // namespace

Reactor& Reactor::shared() {
    static auto* reactor = new Reactor;
    return *reactor;
}

Reactor::Reactor() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll_ < 0)
        detail::fatal(std::string("epoll_create1: ") + std::strerror(errno));
    for (int i = 0; i < kSpareThreads; ++i)
        if (!startThread())
            detail::fatal("cannot start a reactor thread");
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
    try {
        std::thread([this] { run(); }).detach();
        return true;
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> guard(mutex_);
        --threads_;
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
    epoll_event events[kBatch];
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
            for (int i = 0; i < n; ++i)
                dispatch(events[i].data.u64, events[i].events);
        }
        if (kept)
            runKept(std::move(kept));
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
// goes to the pool after all.
void Reactor::runKept(Work work) {
    if (waiting_.load() == 0 && !startThread()) {
        ThreadPool::shared().submit(std::move(work));
        return;
    }
    work();
}

bool Reactor::retire() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (waiting_.load() < kSpareThreads)
        return false;
    --threads_;
    return true;
}

} // namespace platform::dispatch
