#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"

#include <string>
#include <sys/types.h>

namespace platform::svcmgr {

// Unix stream sockets at paths of any length. A sockaddr_un holds at most 107 bytes and
// device roots can be longer, so both calls go through a descriptor on the directory
// ("/proc/self/fd/<n>/<name>") when the path is too long.
class LocalSocket {
public:
    static Result<FileDescriptor> connect(const std::string& path);
    // Binds and listens (blocking, close-on-exec), making the directory when missing and
    // replacing a socket file nobody answers on. Fails with EADDRINUSE when a live server
    // holds the path: that socket is left alone.
    static Result<FileDescriptor> listen(const std::string& path, int backlog = 128);
    // Someone accepts connections at path.
    static bool isLive(const std::string& path);
};

// The identity of a socket file, so that only our own is removed at the end.
struct SocketFileId {
    dev_t dev = 0;
    ino_t ino = 0;
    static SocketFileId of(const std::string& path);
    bool operator==(const SocketFileId&) const = default;
};

// Removes path when it is still the file `id` names.
void unlinkIfSame(const std::string& path, const SocketFileId& id);

} // namespace platform::svcmgr
