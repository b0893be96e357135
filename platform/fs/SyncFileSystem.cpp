/*
 * Flushes one file system or one directory to disk, reporting failure through errno as the system
 * calls do.
 */
#include "platform/fs/SyncFileSystem.h"

#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::fs {

int syncFileSystemOf(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int result = syncfs(fd);
    // close() may change errno, so syncfs()'s value is put back after it.
    int saved = errno;
    close(fd);
    errno = saved;
    return result;
}

int syncDirectory(int fd) {
    if (int injected = simkernel::takeFault(kSyncDirectoryFault)) {
        errno = injected;
        return -1;
    }
    return ::fsync(fd);
}

} // namespace platform::fs
