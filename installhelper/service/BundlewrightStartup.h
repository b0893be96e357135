#pragma once

#include "installhelper/service/BundlewrightEnvironment.h"

#include <cstdint>

struct QLLogHandle;

namespace installhelper {

inline constexpr const char* kZEHHelperLogName = "berthkit_helper.log";
inline constexpr uint64_t kZEHHelperLogFileBytes = 262144;

// The start-up's log steps: the install daemon's old helper logs moved into the helper log
// directory (.0 to .4 on an internal build, else .0 and .1), then the rotating log opened
// there. The handle, or null when it cannot be opened (said in the system log).
QLLogHandle* ZEHSetUpLogging(const BundlewrightEnvironment& env);

} // namespace installhelper
