#pragma once

#include "platform/codesign/CodeSigningIdentity.h"
#include "platform/codesign/PublicKey.h"
#include "platform/foundation/Result.h"

#include <string>
#include <sys/types.h>

namespace platform::codesign {

// The identity of a signed executable, or an error (kCodeSigningErrorDomain) when it is
// unsigned, altered, signed with another key or malformed. Results are cached by file stamp.
Result<CodeSigningIdentity> verifyExecutable(const std::string& path, const PublicKey& key);
// The same through an open descriptor; every byte is read through it.
Result<CodeSigningIdentity> verifyExecutableFd(int fd, const PublicKey& key);

// The identity of a running process's executable (/proc/<pid>/exe, opened once), checked
// against the given key or the platform key under the device root.
Result<CodeSigningIdentity> verifyProcess(pid_t pid, const PublicKey& key);
Result<CodeSigningIdentity> verifyProcess(pid_t pid);

} // namespace platform::codesign
