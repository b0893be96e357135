/*
 * Maps a service name to its Unix socket path, and connects or listens there once the name has
 * passed validation. It also checks whether a descriptor is a listening Unix stream socket.
 */
#include "platform/tube/ServiceSocket.h"

#include "platform/foundation/DevicePath.h"
#include "platform/tube/TubeError.h"
#include "platform/tube/UnixSocket.h"

#include <sys/socket.h>

namespace platform::tube {

static constexpr size_t kMaxNameBytes = 80;

Status ServiceSocket::validateName(const std::string& serviceName) {
    // The name becomes the last part of a path: a slash or dot name would lead elsewhere, and a
    // NUL would cut a C string short. The limit counts bytes, so 80 pass and 81 fail.
    if (serviceName.empty() || serviceName == "." || serviceName == ".." ||
        serviceName.find('/') != std::string::npos || serviceName.find('\0') != std::string::npos ||
        serviceName.size() > kMaxNameBytes)
        return tubeError(TubeErrorCode::InvalidArgument,
                         "bad service name \"" + serviceName + "\"");
    return {};
}

// Does no checking itself; connect and listen validate first.
std::string ServiceSocket::pathFor(const std::string& serviceName) {
    return DevicePath(std::string(kDirectoryDevicePath) + "/" + serviceName);
}

Result<FileDescriptor> ServiceSocket::connect(const std::string& serviceName) {
    PLATFORM_TRY(validateName(serviceName));
    return UnixSocket::connect(pathFor(serviceName));
}

Result<FileDescriptor> ServiceSocket::listen(const std::string& serviceName, int backlog) {
    PLATFORM_TRY(validateName(serviceName));
    // Daemons and their clients run as different users.
    return UnixSocket::listen(pathFor(serviceName), backlog, 0666);
}

bool ServiceSocket::isListeningStreamSocket(int fd) {
    int value = 0;
    socklen_t len = sizeof(value);
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &len) < 0 || !value)
        return false;
    // getsockopt overwrites len with the size it returned, so it is reset before each query.
    len = sizeof(value);
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &len) < 0 || value != SOCK_STREAM)
        return false;
    len = sizeof(value);
    return ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &len) == 0 && value == AF_UNIX;
}

} // namespace platform::tube
