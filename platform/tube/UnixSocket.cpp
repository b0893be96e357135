/*
 * Opens Unix stream sockets, as client or server, through a short address that stands in for the
 * real path. Both connect() and listen() first build a ShortAddress, which holds the socket's
 * directory open, and then use its /proc/self/fd form for the system call. When bind finds the
 * name in use, listen() probes it by connecting, removes it only if nobody answers, and binds once
 * more. Failures come back as posix errors carrying errno.
 */
#include "platform/tube/UnixSocket.h"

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

// The directory stays open while the short path is in use: the path goes through it.
struct ShortAddress {
    // The path as the caller gave it, used for error messages; the system calls see only addr,
    // directory and name.
    std::string path;
    FileDescriptor directory;
    std::string name;
    sockaddr_un addr{};
};

Error posixError(int err, const std::string& what) {
    return Error::posix(err, what + ": " + std::strerror(err));
}

std::string directoryOf(const std::string& path, size_t slash) {
    // "a" gives ".", "/a" gives "/" and "/run/a" gives "/run".
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

Result<ShortAddress> shortAddress(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = directoryOf(path, slash);
    ShortAddress out;
    out.path = path;
    out.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (out.name.empty())
        return Error::posix(EINVAL, "no socket name in " + path);
    // O_PATH only marks the place in the file tree, so the directory need not be readable.
    int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return posixError(errno, "cannot open " + dir);
    out.directory = FileDescriptor(fd);
    const std::string shortPath = "/proc/self/fd/" + std::to_string(fd) + "/" + out.name;
    // The terminating null needs a byte too, hence >=. With a 108-byte sun_path and descriptor 5,
    // "/proc/self/fd/5/" takes 16 bytes, which leaves 91 for the name.
    if (shortPath.size() >= sizeof(out.addr.sun_path))
        return Error::posix(ENAMETOOLONG, "socket name too long: " + out.name);
    out.addr.sun_family = AF_UNIX;
    std::memcpy(out.addr.sun_path, shortPath.c_str(), shortPath.size() + 1);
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
        return posixError(errno, "cannot connect to " + a.path);
    return sock;
}

// Leaves errno as bind set it, because listen() must tell EADDRINUSE, which it can recover from,
// from other failures.
int bindTo(const FileDescriptor& sock, const ShortAddress& a) {
    return ::bind(sock.get(), reinterpret_cast<const sockaddr*>(&a.addr), sizeof(a.addr));
}

// A file in the way of bind: a live server's socket, the leftover of one that died, or
// something that is no socket and not ours to remove.
Status clearLeftover(const ShortAddress& a) {
    struct stat st;
    // A symbolic link is not followed, so it counts as no socket and stays. If the stat itself
    // fails, the connect below decides.
    if (::fstatat(a.directory.get(), a.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISSOCK(st.st_mode))
        return Error::posix(EEXIST, a.path + " is not a socket");
    auto probe = connectTo(a);
    if (probe.ok())
        return Error::posix(EADDRINUSE, "a server already listens on " + a.path);
    // Refused means nobody listens, and ENOENT means the file has gone meanwhile. Other errors,
    // such as EACCES, do not prove the server dead, so the file is kept.
    if (probe.error().code() != ECONNREFUSED && probe.error().code() != ENOENT)
        return probe.error();
    if (::unlinkat(a.directory.get(), a.name.c_str(), 0) < 0 && errno != ENOENT)
        return posixError(errno, "cannot remove stale socket " + a.path);
    return {};
}

void makeParentDirectory(const std::string& path) {
    const auto parent = std::filesystem::path(path).parent_path();
    // A failure here is not reported: the directory open in shortAddress() fails next and gives
    // the reason.
    std::error_code ec;
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
}

} // namespace

Result<FileDescriptor> UnixSocket::connect(const std::string& path) {
    auto a = shortAddress(path);
    if (!a.ok())
        return a.error();
    return connectTo(*a);
}

Result<FileDescriptor> UnixSocket::listen(const std::string& path, int backlog, mode_t mode) {
    makeParentDirectory(path);
    auto a = shortAddress(path);
    if (!a.ok())
        return a.error();
    auto sock = streamSocket();
    if (!sock.ok())
        return sock.error();
    if (bindTo(*sock, *a) < 0) {
        if (errno != EADDRINUSE)
            return posixError(errno, "cannot bind " + path);
        PLATFORM_TRY(clearLeftover(*a));
        if (bindTo(*sock, *a) < 0)
            return posixError(errno, "cannot bind " + path);
    }
    // Must stay between bind, which creates the file, and listen, before which connects are
    // refused. A zero mode keeps what the umask left.
    if (mode != 0)
        ::fchmodat(a->directory.get(), a->name.c_str(), mode, 0);
    if (::listen(sock->get(), backlog) < 0)
        return posixError(errno, "cannot listen on " + path);
    return sock;
}

bool UnixSocket::isLive(const std::string& path) {
    // The test is a real connect, so a live server sees a connection that sends nothing.
    return connect(path).ok();
}

Status UnixSocket::sendAll(int fd, std::span<const uint8_t> bytes) {
    size_t offset = 0;
    while (offset < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A send may take only part: of 10 bytes it may take 6, and the next round sends 4 from
        // offset 6. Zero counts as EPIPE, so the loop cannot spin without progress.
        if (n <= 0)
            return posixError(n < 0 ? errno : EPIPE, "send");
        offset += size_t(n);
    }
    return {};
}

} // namespace platform::tube
