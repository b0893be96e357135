#include "platform/tube/ServiceSocket.h"

#include "platform/foundation/DevicePath.h"
#include "platform/tube/TubeError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::tube {

namespace {

constexpr size_t kMaxNameBytes = 80;

// The directory stays open while the short path is in use: the path goes through it.
struct ShortAddress {
    FileDescriptor directory;
    std::string name;
    sockaddr_un addr{};
};

Error posixError(int err, const std::string& what) {
    return Error::posix(err, what + ": " + std::strerror(err));
}

Result<ShortAddress> shortAddress(const std::string& serviceName, bool create) {
    PLATFORM_TRY(ServiceSocket::validateName(serviceName));
    std::string dir = DevicePath(ServiceSocket::kDirectoryDevicePath);
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
    }
    int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return posixError(errno, "cannot open " + dir);
    ShortAddress out;
    out.directory = FileDescriptor(fd);
    out.name = serviceName;
    std::string path = "/proc/self/fd/" + std::to_string(fd) + "/" + serviceName;
    out.addr.sun_family = AF_UNIX;
    std::memcpy(out.addr.sun_path, path.c_str(), path.size() + 1);
    return out;
}

Result<FileDescriptor> streamSocket() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return posixError(errno, "socket");
    return FileDescriptor(fd);
}

Result<FileDescriptor> connectTo(const ShortAddress& a) {
    auto sock = streamSocket();
    if (!sock.ok())
        return sock.error();
    int rc;
    do {
        rc = ::connect(sock->get(), reinterpret_cast<const sockaddr*>(&a.addr), sizeof(a.addr));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return posixError(errno, "cannot connect to service " + a.name);
    return sock;
}

int bindTo(const FileDescriptor& sock, const ShortAddress& a) {
    return ::bind(sock.get(), reinterpret_cast<const sockaddr*>(&a.addr), sizeof(a.addr));
}

// A socket file in the way of bind: a live server's, or a leftover of one that died.
Status clearLeftover(const ShortAddress& a) {
    auto probe = connectTo(a);
    if (probe.ok())
        return Error::posix(EADDRINUSE, "a server already listens on service " + a.name);
    if (probe.error().code() != ECONNREFUSED)
        return probe.error();
    if (::unlinkat(a.directory.get(), a.name.c_str(), 0) < 0 && errno != ENOENT)
        return posixError(errno, "cannot remove stale socket of " + a.name);
    return {};
}

} // namespace

Status ServiceSocket::validateName(const std::string& serviceName) {
    if (serviceName.empty() || serviceName == "." || serviceName == ".." ||
        serviceName.find('/') != std::string::npos || serviceName.find('\0') != std::string::npos ||
        serviceName.size() > kMaxNameBytes)
        return tubeError(TubeErrorCode::InvalidArgument,
                         "bad service name \"" + serviceName + "\"");
    return {};
}

std::string ServiceSocket::pathFor(const std::string& serviceName) {
    return DevicePath(std::string(kDirectoryDevicePath) + "/" + serviceName);
}

Result<FileDescriptor> ServiceSocket::connect(const std::string& serviceName) {
    auto a = shortAddress(serviceName, false);
    if (!a.ok())
        return a.error();
    return connectTo(*a);
}

Result<FileDescriptor> ServiceSocket::listen(const std::string& serviceName, int backlog) {
    auto a = shortAddress(serviceName, true);
    if (!a.ok())
        return a.error();
    auto sock = streamSocket();
    if (!sock.ok())
        return sock.error();
    if (bindTo(*sock, *a) < 0) {
        if (errno != EADDRINUSE)
            return posixError(errno, "cannot bind service " + serviceName);
        PLATFORM_TRY(clearLeftover(*a));
        if (bindTo(*sock, *a) < 0)
            return posixError(errno, "cannot bind service " + serviceName);
    }
    // Daemons and their clients run as different users.
    ::fchmodat(a->directory.get(), serviceName.c_str(), 0666, 0);
    if (::listen(sock->get(), backlog) < 0)
        return posixError(errno, "cannot listen on service " + serviceName);
    return sock;
}

bool ServiceSocket::isListeningStreamSocket(int fd) {
    int value = 0;
    socklen_t len = sizeof(value);
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &len) < 0 || !value)
        return false;
    len = sizeof(value);
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &len) < 0 || value != SOCK_STREAM)
        return false;
    len = sizeof(value);
    return ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &len) == 0 && value == AF_UNIX;
}

} // namespace platform::tube
