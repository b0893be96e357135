/*
 * Opens or creates the lock file, then takes the flock on it, starting again when a signal
 * interrupts the wait.
 */
#include "platform/foundation/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

FileLock::FileLock(const std::string& path, int operation, mode_t mode) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd_ < 0)
        return;
    while (::flock(fd_, operation) != 0) {
        if (errno != EINTR) {
            int saved = errno;
            ::close(fd_);
            fd_ = -1;
            // close() may change errno, so the flock failure is put back for the caller.
            errno = saved;
            return;
        }
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

} // namespace platform
