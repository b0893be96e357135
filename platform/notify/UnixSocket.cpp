#include "platform/notify/UnixSocket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::notify {

struct ShortAddress {
    FileDescriptor dir; // keeps the "/proc/self/fd/<n>" path valid while in use
    std::string base;
    sockaddr_un addr{};
};

static Result<ShortAddress> shortAddress(const std::string& path) {
    std::filesystem::path p(path);
    ShortAddress out;
    out.base = p.filename().string();
    std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
    int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Error::posix(errno, "cannot open " + dir + ": " + std::strerror(errno));
    out.dir = FileDescriptor(fd);
    std::string shortPath = "/proc/self/fd/" + std::to_string(fd) + "/" + out.base;
    if (out.base.empty() || shortPath.size() >= sizeof(out.addr.sun_path))
        return Error::posix(ENAMETOOLONG, "socket name too long: " + out.base);
    out.addr.sun_family = AF_UNIX;
    std::memcpy(out.addr.sun_path, shortPath.c_str(), shortPath.size() + 1);
    return out;
}

static Result<FileDescriptor> streamSocket() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Error::posix(errno);
    return FileDescriptor(fd);
}

static Result<FileDescriptor> connectTo(const ShortAddress& a) {
    auto sock = streamSocket();
    if (!sock.ok())
        return sock.error();
    int rc;
    do {
        rc = ::connect(sock->get(), reinterpret_cast<const sockaddr*>(&a.addr), sizeof(a.addr));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return Error::posix(errno);
    return sock;
}

Result<FileDescriptor> UnixSocket::connect(const std::string& path) {
    auto a = shortAddress(path);
    if (!a.ok())
        return a.error();
    return connectTo(*a);
}

// A socket file left by a server that died is in the way of bind; a live one is not ours.
static Status clearStaleSocket(const ShortAddress& a) {
    auto probe = connectTo(a);
    if (probe.ok())
        return Error::posix(EADDRINUSE, "a server already listens on " + a.base);
    if (probe.error().code() == ENOENT)
        return {};
    if (::unlinkat(a.dir.get(), a.base.c_str(), 0) < 0 && errno != ENOENT)
        return Error::posix(errno);
    return {};
}

Result<FileDescriptor> UnixSocket::listen(const std::string& path, int backlog) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    auto a = shortAddress(path);
    if (!a.ok())
        return a.error();
    PLATFORM_TRY(clearStaleSocket(*a));
    auto sock = streamSocket();
    if (!sock.ok())
        return sock.error();
    if (::bind(sock->get(), reinterpret_cast<const sockaddr*>(&a->addr), sizeof(a->addr)) < 0)
        return Error::posix(errno, "cannot bind " + path + ": " + std::strerror(errno));
    if (::listen(sock->get(), backlog) < 0)
        return Error::posix(errno);
    return sock;
}

} // namespace platform::notify
