/*
 * Opens a directory below a container one component at a time, handing each descriptor through the
 * same check for type and device. The container's own device becomes the reference for the steps
 * below it, and one descriptor is open at the end.
 */
#include "housekeeping/Hoardtrim/HTContainerDirectory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hoardtrim {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr const char* kCachesSuffix = "/Library/Caches";

// Takes fd; the same descriptor when it is a directory on device, else -1 with errno.
int checked(int fd, dev_t device, bool anyDevice) {
    if (fd < 0)
        return -1;
    struct stat st {};
    int problem = fstat(fd, &st) != 0                   ? errno
                  : !S_ISDIR(st.st_mode)                ? ENOTDIR
                  : (!anyDevice && st.st_dev != device) ? EXDEV
                                                        : 0;
    if (problem == 0)
        return fd;
    close(fd);
    // Set after close, which may itself change errno.
    errno = problem;
    return -1;
}

} // namespace

platform::FileDescriptor HTContainerDirectory::open(const std::string& container,
                                                    std::initializer_list<const char*> components) {
    // The container may lie on whatever device it likes; the components below must match it.
    int fd = checked(::open(container.c_str(), kDirectoryFlags), 0, true);
    if (fd < 0)
        return {};
    struct stat top {};
    fstat(fd, &top);
    for (const char* component : components) {
        int next = checked(openat(fd, component, kDirectoryFlags), top.st_dev, false);
        // Kept across the close of the parent, so the caller sees why the step failed.
        int saved = errno;
        close(fd);
        if (next < 0) {
            errno = saved;
            return {};
        }
        fd = next;
    }
    return platform::FileDescriptor(fd);
}

platform::FileDescriptor HTContainerDirectory::openCaches(const std::string& cachePath) {
    const std::string suffix = kCachesSuffix;
    // A path equal to the suffix is refused too, as no container would remain.
    // "/a/b/Library/Caches" opens "/a/b", then "Library", then "Caches".
    if (cachePath.size() <= suffix.size() ||
        cachePath.compare(cachePath.size() - suffix.size(), suffix.size(), suffix) != 0) {
        errno = EINVAL;
        return {};
    }
    return open(cachePath.substr(0, cachePath.size() - suffix.size()), {"Library", "Caches"});
}

} // namespace hoardtrim
