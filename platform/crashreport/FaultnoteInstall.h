#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace platform::crashreport {

// The device path processes load the crash-report library from.
inline constexpr const char* kFaultnoteLibraryPath =
    "/System/Library/PrivateFrameworks/Faultnote.framework/Faultnote";

// Puts the build's crash-report library at its path under the root, as a restore leaves it.
Status installFaultnote(const std::string& hostRoot);

} // namespace platform::crashreport
