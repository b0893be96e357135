#include "platform/tube/ExecWatch.h"

#include "platform/tube/PidTable.h"
#include "platform/tube/ProcessEventsConnector.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>

namespace platform::tube {

namespace {

constexpr int kReceiveBufferBytes = 4 << 20;

size_t pidRows() {
    std::ifstream in("/proc/sys/kernel/pid_max");
    size_t v = 0;
    return (in >> v && v > 0 ? v : size_t(4u << 20)) + 1;
}

} // namespace

ExecWatch* ExecWatch::open() {
    FileDescriptor socket(
        ::socket(PF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_CONNECTOR));
    if (!socket.valid())
        return nullptr;
    int bytes = kReceiveBufferBytes;
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) < 0)
        (void)::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    if (!listenToProcessEvents(socket.get()))
        return nullptr;
    size_t rows = pidRows();
    // Pages come as pids are seen.
    void* counts = ::mmap(nullptr, rows * sizeof(uint32_t), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (counts == MAP_FAILED)
        return nullptr;
    auto* watch = new ExecWatch(std::move(socket), static_cast<uint32_t*>(counts), rows);
    // The kernel's queue fills whatever this process does: a server that hears from no client
    // for a while must not overflow it, or every peer would count as having run another image.
    std::thread([watch] { watch->readLoop(); }).detach();
    return watch;
}

void ExecWatch::readLoop() {
    pollfd p{socket_.get(), POLLIN, 0};
    while (true) {
        if (::poll(&p, 1, -1) < 0 && errno != EINTR)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            drainLocked();
        }
        // Events of a busy host come in bursts; the queue holds far more than a pause's worth.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Made once, never destroyed.
ExecWatch* ExecWatch::shared() {
    static ExecWatch* watch = open();
    return watch;
}

ExecWatch::Generation ExecWatch::generation(pid_t pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    drainLocked();
    return {epoch_, pid > 0 && size_t(pid) < rows_ ? counts_[pid] : 0};
}

void ExecWatch::overflowForTesting() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++epoch_;
}

void ExecWatch::drainLocked() {
    alignas(nlmsghdr) char buffer[8192];
    while (true) {
        ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == ENOBUFS) {
                ++epoch_;
                continue;
            }
            if (errno == EINTR)
                continue;
            return;
        }
        int length = int(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, length);
             h = NLMSG_NEXT(h, length)) {
            auto* message = static_cast<cn_msg*>(NLMSG_DATA(h));
            if (message->id.idx != CN_IDX_PROC || message->len < sizeof(proc_event))
                continue;
            auto* event = reinterpret_cast<const proc_event*>(message->data);
            pid_t pid = 0;
            if (event->what == proc_event::PROC_EVENT_EXEC)
                pid = event->event_data.exec.process_tgid;
            else if (event->what == proc_event::PROC_EVENT_EXIT &&
                     event->event_data.exit.process_pid == event->event_data.exit.process_tgid)
                pid = event->event_data.exit.process_tgid;
            if (pid > 0 && size_t(pid) < rows_)
                ++counts_[pid];
        }
    }
}

} // namespace platform::tube
