#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace platform::hearthcast {

// The device path clients load the Hearthcast module from.
inline constexpr const char* kHearthcastLibraryPath =
    "/System/Library/PrivateFrameworks/Hearthcast.framework/Hearthcast";

// Puts the build's Hearthcast module at its path under the root, as a restore leaves it.
Status installHearthcast(const std::string& hostRoot);

} // namespace platform::hearthcast
