#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace ringdial {

inline constexpr const char* kRingdialBundlePath = "/Applications/Ringdial.app";

// Puts the build's activity app in its bundle under the root, as a restore leaves it: the
// program, its images and strings, and an Info.plist naming "com.velbin.Ringdial".
platform::Status installRingdial(const std::string& hostRoot);

} // namespace ringdial
