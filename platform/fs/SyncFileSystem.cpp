#include "platform/fs/SyncFileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::fs {

int syncFileSystemOf(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int result = syncfs(fd);
    int saved = errno;
    close(fd);
    errno = saved;
    return result;
}

} // namespace platform::fs
