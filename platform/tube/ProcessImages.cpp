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
#include <sys/sysmacros.h>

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
    // The file table is made before the image table: one that is missing leaves every file
    // unknown, which refuses rather than trusts.
    auto table = PidTable::openReadOnly(path);
    auto files = PidTable::openReadOnly(PidTable::imageFilesPath());
    c.images = table.ok() ? std::make_shared<const ProcessImages>(
                                *table, files.ok() ? *files : nullptr)
                          : nullptr;
    c.path = path;
    c.dev = st.st_dev;
    c.ino = st.st_ino;
    return c.images;
}

// A file row: the version in the key's low half and the device (major and minor, which the
// kernel keeps in 32 bits) in its high half; the inode is the value.
static uint64_t deviceWord(dev_t dev) {
    unsigned major = ::major(dev), minor = ::minor(dev);
    if (major >= (1u << 12) || minor >= (1u << 20))
        return 0;
    return uint64_t(major) << 20 | minor;
}

static dev_t deviceOf(uint64_t word) {
    return ::makedev(unsigned(word >> 20), unsigned(word & ((1u << 20) - 1)));
}

ProcessImages::Image ProcessImages::of(pid_t pid) const {
    PidTable::Row row = table_->read(pid);
    Image image{uint32_t(row.key), row.value};
    if (!files_ || image.version == 0)
        return image;
    PidTable::Row file = files_->read(pid);
    if (uint32_t(file.key) != image.version || file.value == 0)
        return image;
    image.fileDev = deviceOf(file.key >> 32);
    image.fileIno = ino_t(file.value);
    return image;
}

void ProcessImages::record(PidTable& table, PidTable& files, pid_t pid, const Image& image) {
    uint64_t device = deviceWord(image.fileDev);
    if (image.version != 0 && image.fileIno != 0 && (device != 0 || image.fileDev == 0))
        files.write(pid, {device << 32 | image.version, uint64_t(image.fileIno)});
    else
        files.clear(pid);
    table.write(pid, {image.version, image.lastExecNs});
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
