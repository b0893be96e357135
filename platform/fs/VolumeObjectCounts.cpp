#include "platform/fs/VolumeObjectCounts.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform::fs {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder below the top, by its path relative to it: the kernel refuses every link and mount
// crossing on the way, not just at the last name; without openat2 the last name and the device
// check of the walk still hold.
int openBelow(int top, const std::string& relative) {
    static std::atomic<bool> haveOpenat2{true};
    if (haveOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = kDirectoryFlags;
        how.resolve =
            RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
        int fd = int(::syscall(SYS_openat2, top, relative.c_str(), &how, sizeof how));
        if (fd >= 0 || errno != ENOSYS)
            return fd;
        haveOpenat2.store(false, std::memory_order_relaxed);
    }
    return ::openat(top, relative.c_str(), kDirectoryFlags);
}

class VolumeWalk {
public:
    VolumeWalk(int top, dev_t device) : top_(top), device_(device) {}

    // Counts what the open directory holds and queues its subdirectories (relative to the
    // top, which is ""); closes fd.
    void readDirectory(int fd, const std::string& relative);
    void run();
    const VolumeObjectCounts& counts() const { return counts_; }

private:
    bool isDirectory(int dirfd, const dirent& entry) const;

    int top_;
    dev_t device_;
    VolumeObjectCounts counts_;
    std::vector<std::string> pending_;
};

bool VolumeWalk::isDirectory(int dirfd, const dirent& entry) const {
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat st;
    return ::fstatat(dirfd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

void VolumeWalk::readDirectory(int fd, const std::string& relative) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (!isDirectory(fd, *entry)) {
            ++counts_.files;
            continue;
        }
        ++counts_.directories;
        pending_.push_back(relative.empty() ? std::string(name) : relative + "/" + name);
    }
    ::closedir(dir);
}

void VolumeWalk::run() {
    while (!pending_.empty()) {
        std::string relative = std::move(pending_.back());
        pending_.pop_back();
        int fd = openBelow(top_, relative);
        if (fd < 0)
            continue; // gone, unreadable, or another volume's mount point
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_dev != device_) {
            ::close(fd);
            continue;
        }
        readDirectory(fd, relative);
    }
}

} // namespace

int volumeObjectCounts(const char* path, VolumeObjectCounts* counts) {
    if (!path || !counts) {
        errno = EFAULT;
        return -1;
    }
    int fd = ::open(path, kDirectoryFlags);
    struct stat st;
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0) {
        int errnum = errno;
        ::close(fd);
        errno = errnum;
        return -1;
    }
    int top = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (top < 0) {
        ::close(fd);
        return -1;
    }
    VolumeWalk walk(top, st.st_dev);
    walk.readDirectory(fd, "");
    walk.run();
    ::close(top);
    *counts = walk.counts();
    ++counts->directories;
    return 0;
}

} // namespace platform::fs
