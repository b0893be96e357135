#include "platform/tube/ProcessImages.h"

#include "platform/tube/PidTable.h"
#include "platform/tube/ServiceSocket.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace platform::tube {

namespace {

struct Cache {
    std::mutex mutex;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    std::shared_ptr<const ProcessImages> images;
};

Cache& cache() {
    static Cache* c = new Cache;
    return *c;
}

} // namespace

std::shared_ptr<const ProcessImages> ProcessImages::current() {
    std::string path = PidTable::imagesPath();
    struct stat st {};
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (::stat(path.c_str(), &st) < 0) {
        c.images = nullptr;
        return nullptr;
    }
    if (c.images && c.path == path && c.dev == st.st_dev && c.ino == st.st_ino)
        return c.images;
    auto table = PidTable::openReadOnly(path);
    c.images = table.ok() ? std::make_shared<const ProcessImages>(*table) : nullptr;
    c.path = path;
    c.dev = st.st_dev;
    c.ino = st.st_ino;
    return c.images;
}

ProcessImages::Image ProcessImages::of(pid_t pid) const {
    PidTable::Row row = table_->read(pid);
    return {uint32_t(row.key), row.value};
}

// A bound for a simkernel that is stuck, not a wait anyone sits out.
static constexpr int kSyncTimeoutMs = 2000;

void ProcessImages::sync() {
    auto socket = ServiceSocket::connect(kSyncServiceName);
    if (!socket.ok())
        return;
    char byte = 1;
    if (::send(socket->get(), &byte, 1, MSG_NOSIGNAL) != 1)
        return;
    pollfd p{socket->get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, kSyncTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0)
        (void)::recv(socket->get(), &byte, 1, 0);
}

uint64_t ProcessImages::monotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

} // namespace platform::tube
