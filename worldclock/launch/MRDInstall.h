#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace meridians {

inline constexpr const char* kMeridiansBundlePath = "/Applications/Meridians.app";

// Puts the build's world clock app in its bundle under the root, as a restore leaves it: the
// program and an Info.plist naming "com.velbin.Meridians".
platform::Status installMeridians(const std::string& hostRoot);

} // namespace meridians
