#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"

#include <string>

namespace platform::notify {

// Stream sockets at a path of any length. A sockaddr_un holds at most 107 bytes and device
// roots can be longer, so both calls go through a descriptor on the socket's directory
// ("/proc/self/fd/<n>/<name>").
class UnixSocket {
public:
    static Result<FileDescriptor> connect(const std::string& path);
    // Binds and listens, replacing a socket file nobody answers on; fails when a live
    // server holds the path. The directory is made when missing.
    static Result<FileDescriptor> listen(const std::string& path, int backlog = 64);
};

} // namespace platform::notify
