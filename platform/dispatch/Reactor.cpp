#include "platform/dispatch/Reactor.h"

#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/Signals.h"

#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <thread>

namespace platform::dispatch {

Reactor& Reactor::shared() {
    static auto* reactor = new Reactor;
    return *reactor;
}

Reactor::Reactor() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll_ < 0)
        detail::fatal(std::string("epoll_create1: ") + std::strerror(errno));
    std::thread([this] { run(); }).detach();
}

std::uint64_t Reactor::add(int fd, std::uint32_t events, Callback callback) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::uint64_t id = ++nextId_;
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0)
        return 0;
    callbacks_.emplace(id, std::make_shared<Callback>(std::move(callback)));
    return id;
}

void Reactor::rearm(int fd, std::uint64_t id, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
}

void Reactor::remove(int fd, std::uint64_t id) {
    std::shared_ptr<Callback> dropped;
    std::lock_guard<std::mutex> guard(mutex_);
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    auto it = callbacks_.find(id);
    if (it == callbacks_.end())
        return;
    dropped = std::move(it->second);
    callbacks_.erase(it);
}

void Reactor::run() {
    detail::blockAsyncSignals();
    constexpr int kBatch = 32;
    epoll_event events[kBatch];
    for (;;) {
        int n = epoll_wait(epoll_, events, kBatch, -1);
        if (n < 0 && errno != EINTR)
            detail::fatal(std::string("epoll_wait: ") + std::strerror(errno));
        for (int i = 0; i < n; ++i) {
            std::shared_ptr<Callback> callback;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                auto it = callbacks_.find(events[i].data.u64);
                if (it != callbacks_.end())
                    callback = it->second;
            }
            if (callback)
                (*callback)(events[i].events);
        }
    }
}

} // namespace platform::dispatch
