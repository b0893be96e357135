#pragma once

#include <string>

#include "platform/foundation/Result.h"

namespace platform::activityscheduler {

// The device path clients load the scheduler library from.
inline constexpr const char* kTASLibraryPath =
    "/System/Library/PrivateFrameworks/TandraActivityScheduler.framework/TandraActivityScheduler";

// Puts the build's scheduler library at its path under the root, as a restore leaves it.
Status installActivityScheduler(const std::string& hostRoot);

} // namespace platform::activityscheduler
