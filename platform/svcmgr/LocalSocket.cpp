#include "platform/svcmgr/LocalSocket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::svcmgr {

// An address for path, through `dirfd` when the path itself does not fit.
struct ShortAddress {
    FileDescriptor dir;
    sockaddr_un addr{};
    socklen_t length = 0;
};

static Result<ShortAddress> shortAddress(const std::string& path) {
    ShortAddress out;
    out.addr.sun_family = AF_UNIX;
    std::string usable = path;
    if (path.size() >= sizeof(out.addr.sun_path)) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos)
            return Error::posix(ENAMETOOLONG, path);
        const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
        out.dir = FileDescriptor(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!out.dir.valid())
            return Error::posix(errno, dir);
        usable = "/proc/self/fd/" + std::to_string(out.dir.get()) + "/" + path.substr(slash + 1);
        if (usable.size() >= sizeof(out.addr.sun_path))
            return Error::posix(ENAMETOOLONG, path);
    }
    std::memcpy(out.addr.sun_path, usable.c_str(), usable.size() + 1);
    out.length = socklen_t(offsetof(sockaddr_un, sun_path) + usable.size() + 1);
    return out;
}

static Result<FileDescriptor> streamSocket() {
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return Error::posix(errno, "socket");
    return fd;
}

Result<FileDescriptor> LocalSocket::connect(const std::string& path) {
    auto address = shortAddress(path);
    if (!address)
        return address.error();
    auto fd = streamSocket();
    if (!fd)
        return fd;
    int rc;
    do {
        rc = ::connect(fd->get(), reinterpret_cast<const sockaddr*>(&address->addr),
                       address->length);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return Error::posix(errno, path);
    return fd;
}

bool LocalSocket::isLive(const std::string& path) {
    return connect(path).ok();
}

Result<FileDescriptor> LocalSocket::listen(const std::string& path, int backlog) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return Error::posix(EEXIST, path);
        if (isLive(path))
            return Error::posix(EADDRINUSE, path);
        ::unlink(path.c_str());
    }
    auto address = shortAddress(path);
    if (!address)
        return address.error();
    auto fd = streamSocket();
    if (!fd)
        return fd;
    if (::bind(fd->get(), reinterpret_cast<const sockaddr*>(&address->addr), address->length) < 0)
        return Error::posix(errno, path);
    if (::listen(fd->get(), backlog) < 0)
        return Error::posix(errno, path);
    return fd;
}

SocketFileId SocketFileId::of(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino};
}

void unlinkIfSame(const std::string& path, const SocketFileId& id) {
    if (id.ino != 0 && SocketFileId::of(path) == id)
        ::unlink(path.c_str());
}

} // namespace platform::svcmgr
