/*
 * Runs descriptor handlers, timers and posted tasks one after another on the thread that calls
 * run(). Each turn waits in epoll until a descriptor is ready, a timer is due or post() writes to
 * the eventfd, then serves the events first and due timers last. Only the posted queue has a lock,
 * so post() and stop() are the calls for other threads; watches and timers belong to the loop's
 * thread.
 */
#include "platform/svcmgr/daemon/EventLoop.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::svcmgr {

// Marks the eventfd in epoll's data, so the id of a watch must never equal it.
static constexpr uint64_t kWakeWatch = 0;

Result<std::unique_ptr<EventLoop>> EventLoop::create() {
    FileDescriptor epoll(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll.valid())
        return Error::posix(errno, "epoll_create1");
    FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid())
        return Error::posix(errno, "eventfd");
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeWatch;
    if (::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, wake.get(), &ev) < 0)
        return Error::posix(errno, "epoll_ctl");
    return std::unique_ptr<EventLoop>(new EventLoop(std::move(epoll), std::move(wake)));
}

EventLoop::EventLoop(FileDescriptor epoll, FileDescriptor wake)
    : epoll_(std::move(epoll)), wake_(std::move(wake)) {}

void EventLoop::watch(int fd, uint32_t events, FdHandler handler) {
    epoll_event ev{};
    ev.events = events;
    auto existing = watchOfFd_.find(fd);
    if (existing != watchOfFd_.end()) {
        ev.data.u64 = existing->second;
        watches_[existing->second].handler = std::move(handler);
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, fd, &ev);
        return;
    }
    // A fresh id for each watch, instead of the descriptor number, lets run() ignore an event
    // already fetched for a closed descriptor whose number is in use again.
    const uint64_t id = nextWatch_++;
    ev.data.u64 = id;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &ev) < 0)
        return;
    watchOfFd_[fd] = id;
    watches_[id] = {fd, std::move(handler)};
}

void EventLoop::unwatch(int fd) {
    auto it = watchOfFd_.find(fd);
    if (it == watchOfFd_.end())
        return;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
    watches_.erase(it->second);
    watchOfFd_.erase(it);
}

EventLoop::TimerId EventLoop::at(Clock::TimePoint due, Task task) {
    const TimerId id = nextTimer_++;
    timersByDue_.emplace(due, id);
    timers_[id] = std::move(task);
    return id;
}

void EventLoop::cancel(TimerId timer) {
    // The entry in timersByDue_ stays until its time and then finds nothing.
    timers_.erase(timer);
}

void EventLoop::post(Task task) {
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(task));
    }
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

void EventLoop::stop() {
    // Posting wakes a waiting loop and sets the flag on the loop's own thread.
    post([this] { stopping_ = true; });
}

int EventLoop::timeoutMillis() const {
    // Caps the wait at a minute: 1.2 ms left gives 2, while 90 s gives 60000, after which the loop
    // finds that timer not yet due and waits again.
    constexpr int64_t kLongest = 60'000;
    if (timersByDue_.empty() || timersByDue_.begin()->first == Clock::kForever)
        return int(kLongest);
    const auto left = timersByDue_.begin()->first - Clock::now();
    if (left <= Clock::Duration::zero())
        return 0;
    // Rounded up, so that the loop never wakes just before a timer's time.
    return int(std::min(std::chrono::ceil<std::chrono::milliseconds>(left).count(), kLongest));
}

void EventLoop::fireDueTimers() {
    const auto now = Clock::now();
    while (!timersByDue_.empty() && timersByDue_.begin()->first <= now) {
        const TimerId id = timersByDue_.begin()->second;
        timersByDue_.erase(timersByDue_.begin());
        auto it = timers_.find(id);
        if (it == timers_.end())
            continue;
        // Taken out before it runs, so the task may cancel its own id or add timers without
        // touching what is being executed.
        Task task = std::move(it->second);
        timers_.erase(it);
        task();
    }
}

void EventLoop::runPosted() {
    uint64_t count;
    // Reading resets the counter and must come before the swap: the other way round, a task posted
    // between the two would lose its wake-up and sit in the queue.
    [[maybe_unused]] ssize_t n = ::read(wake_.get(), &count, sizeof count);
    std::vector<Task> tasks;
    {
        std::lock_guard lock(postedMutex_);
        tasks.swap(posted_);
    }
    for (auto& task : tasks)
        task();
}

void EventLoop::run() {
    epoll_event events[64];
    // A stop() still to come is a posted task, so serving again after one is safe.
    stopping_ = false;
    while (!stopping_) {
        int n = ::epoll_wait(epoll_.get(), events, 64, timeoutMillis());
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n && !stopping_; ++i) {
            const uint64_t id = events[i].data.u64;
            if (id == kWakeWatch) {
                runPosted();
                continue;
            }
            // A handler before this one may have removed the watch.
            auto it = watches_.find(id);
            if (it == watches_.end())
                continue;
            // Copied because the handler may unwatch its own descriptor, which destroys the stored
            // one.
            FdHandler handler = it->second.handler;
            handler(events[i].events);
        }
        fireDueTimers();
    }
}

} // namespace platform::svcmgr
