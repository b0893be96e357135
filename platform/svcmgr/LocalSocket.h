#pragma once

#include "platform/tube/UnixSocket.h"

#include <string>
#include <sys/types.h>

namespace platform::svcmgr {

// svcmgr's socket is an ordinary one at a path of any length.
using LocalSocket = tube::UnixSocket;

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
