#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/foundation/Result.h"

namespace platform::sandboxtoken {

// Sandbox tokens: a process that can read a file issues a token for it, hands the token to a
// daemon over a connection, and the daemon consumes it for that connection's process once,
// before it touches the file on the process's behalf. Tokens are files in a store under the
// device root, so any process can consume one that another issued.
class SandboxExtension {
public:
    // A token for the regular file at path, issued by this process, which must be able to
    // open it for reading. The token names the file as it is now (its resolved path and its
    // identity) and this process (its pid and start time).
    static Result<std::string> issueFileToken(const std::string& path);

    // A handle of 1 or more when the token was issued for this very file by the process pid,
    // which still runs; 0 otherwise. A token is consumed by the first success and never
    // answers again; a refused attempt leaves it for its rightful consumer.
    static int64_t consumeFileToken(const std::string& path, const std::string& token, pid_t pid);
    // As consumeFileToken for a file already open: the token must name the very file behind
    // fd (its device and inode), so what is read is what was checked.
    static int64_t consumeFileTokenForDescriptor(int fd, const std::string& path,
                                                 const std::string& token, pid_t pid);
    // Ends what a handle granted; false for a handle this process does not hold.
    static bool release(int64_t handle);
};

// The connectivity framework's check: consumes the token for the process; a handle ≥ 1 on
// success, released with SandboxExtensionRelease once the file has been used.
int64_t TQCheckFileAndConsumeSandboxTokenForProcessID(const std::string& fileURL,
                                                      const std::string& token, pid_t pid);
bool SandboxExtensionRelease(int64_t handle);

} // namespace platform::sandboxtoken
