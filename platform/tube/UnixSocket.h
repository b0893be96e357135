#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

namespace platform::tube {

// Unix stream sockets at paths of any length: the local services, the notification hub and the
// service manager all live at one. A socket address holds at most 107 bytes and device roots
// can be longer, so binds and connects go through a descriptor on the socket's directory
// ("/proc/self/fd/<n>/<name>").
class UnixSocket {
public:
    // A connected socket (blocking, close-on-exec); ENOENT or ECONNREFUSED (posix domain) when
    // nobody listens at path.
    static Result<FileDescriptor> connect(const std::string& path);

    // Binds and listens (blocking, close-on-exec), making the directory when missing. A socket
    // file nobody answers on is a leftover and is replaced; one a live server answers on is left
    // alone (EADDRINUSE), and so is a file that is no socket (EEXIST). A non-zero mode is set on
    // the socket file before anyone can connect.
    static Result<FileDescriptor> listen(const std::string& path, int backlog = 128,
                                         mode_t mode = 0);

    // Someone accepts connections at path.
    static bool isLive(const std::string& path);

    // Writes all of bytes to a blocking stream socket; never raises SIGPIPE.
    static Status sendAll(int fd, std::span<const uint8_t> bytes);
};

} // namespace platform::tube
