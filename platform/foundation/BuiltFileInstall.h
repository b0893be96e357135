#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace platform {

// Puts a file of the build (a module a restore ships) at `hostPath` under a device root: a
// hard link when the root shares the build's file system, else a copy; either lands under
// its name at once. `what` names it in errors.
Status installBuiltFile(const std::string& builtPath, const std::string& hostPath,
                        const std::string& what);

} // namespace platform
