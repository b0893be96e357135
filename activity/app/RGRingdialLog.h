#pragma once

#include "platform/log/Logger.h"

namespace ringdial {

inline constexpr const char* kRingdialBundleIdentifier = "com.velbin.Ringdial";

// The activity app's one log handle.
const platform::log::Logger& RGLog();

} // namespace ringdial
