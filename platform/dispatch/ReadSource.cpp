/*
 * Turns a descriptor becoming readable into deliveries on a source. The epoll callback measures
 * the bytes ready and delivers the count; the registration then stays silent until afterHandler()
 * arms it. The callback holds only a weak pointer, so it does not keep the source alive.
 */
#include "platform/dispatch/ReadSource.h"

#include "platform/dispatch/Reactor.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::dispatch {

namespace {
// One-shot: the source re-arms after each handler call, which makes it fire again while
// data remains without flooding the queue meanwhile.
constexpr std::uint32_t kEvents = EPOLLIN | EPOLLONESHOT;
} // namespace

std::shared_ptr<ReadSource> ReadSource::create(int fd, std::shared_ptr<Queue> queue) {
    int watched = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (watched < 0)
        return nullptr;
    std::shared_ptr<ReadSource> source(new ReadSource(fd, watched, std::move(queue)));
    std::weak_ptr<ReadSource> weak = source;
    // Held across add(), since the event may fire on a reactor thread before registration_ is set;
    // readable() then waits here. Declared after `source`, the guard is released first on a failed
    // return, so the destructor can lock again.
    std::lock_guard<std::mutex> guard(source->watchMutex_);
    source->registration_ = Reactor::shared().add(watched, kEvents, [weak](std::uint32_t) {
        if (auto self = weak.lock())
            self->readable();
    });
    if (source->registration_ == 0)
        return nullptr; // the destructor closes the duplicate
    return source;
}

ReadSource::ReadSource(int fd, int watched, std::shared_ptr<Queue> queue)
    : Source(std::move(queue)), fd_(fd), watched_(watched) {}

ReadSource::~ReadSource() {
    disarm();
}

void ReadSource::readable() {
    int available = 0;
    {
        std::lock_guard<std::mutex> guard(watchMutex_);
        if (watched_ < 0)
            return;
        if (ioctl(watched_, FIONREAD, &available) != 0)
            available = 1; // readable, amount unknown (a listening socket)
    }
    deliver(static_cast<std::uint64_t>(available), Merge::Replace);
}

void ReadSource::afterHandler() {
    std::lock_guard<std::mutex> guard(watchMutex_);
    if (watched_ >= 0)
        Reactor::shared().rearm(watched_, registration_, kEvents);
}

void ReadSource::disarm() {
    std::lock_guard<std::mutex> guard(watchMutex_);
    if (watched_ < 0)
        return;
    if (registration_ != 0)
        Reactor::shared().remove(watched_, registration_);
    // Closed only after remove(), because a closed number may be reused by another descriptor.
    close(watched_);
    // From here readable(), afterHandler() and a second disarm() do nothing.
    watched_ = -1;
}

} // namespace platform::dispatch
