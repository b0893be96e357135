#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"

#include <string>

namespace platform::tube {

// Where a service name lives: a Unix stream socket at <root>/private/var/run/tube/<name>,
// reached through UnixSocket whatever the length of the root.
class ServiceSocket {
public:
    static constexpr const char* kDirectoryDevicePath = "/private/var/run/tube";

    // A name is one path component: not empty, no "/", not "." or "..", at most 80 bytes.
    static Status validateName(const std::string& serviceName);
    static std::string pathFor(const std::string& serviceName);

    // A connected socket; ENOENT or ECONNREFUSED (posix domain) when no one serves the name.
    static Result<FileDescriptor> connect(const std::string& serviceName);

    // Binds and listens. A socket file nobody listens on is a leftover and is replaced; one a
    // live server answers on is left alone and the call fails with EADDRINUSE.
    static Result<FileDescriptor> listen(const std::string& serviceName, int backlog = 128);

    // A listening Unix stream socket (what socket activation must hand over).
    static bool isListeningStreamSocket(int fd);
};

} // namespace platform::tube
