/*
 * Marks in the file system that the first-start work since boot is done: one function probes the
 * marker, the other makes its directory and the marker itself.
 */
#include "containers/front/QRVFirstBootSemaphore.h"

#include "platform/foundation/DevicePath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crated {

static std::string semaphorePath() {
    return platform::DevicePath(std::string("/private/var/run/sem/") + kQRVFirstBootSemaphoreName);
}

bool QRVFirstBootSemaphoreExists() {
    // O_NOFOLLOW makes a symbolic link at this name fail to open, so it counts as absent, as does
    // any other open failure.
    int fd = ::open(semaphorePath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool QRVCreateFirstBootSemaphore(std::string* errorText) {
    const std::string directory = platform::DevicePath("/private/var/run/sem");
    // An existing directory is fine, since something else may have made it since boot.
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
        *errorText = std::strerror(errno);
        return false;
    }
    int fd = ::open(semaphorePath().c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0444);
    if (fd < 0) {
        *errorText = std::strerror(errno);
        return false;
    }
    // The value, 0, as its content.
    const bool written = ::write(fd, "0\n", 2) == 2;
    if (!written)
        *errorText = std::strerror(errno);
    ::close(fd);
    return written;
}

} // namespace crated
