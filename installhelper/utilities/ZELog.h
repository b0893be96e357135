#pragma once

#include <atomic>

#include "platform/log/RotatingLog.h"

// The install helper's one log. Levels 3 and 5 are written when there is no handle or the
// handle's level reaches the line's; level 7 only when a handle exists whose level is 7.
inline constexpr int kZELogLevelError = 3;
inline constexpr int kZELogLevelNotice = 5;
inline constexpr int kZELogLevelDebug = 7;

// The rotating-log handle the service opens at start, or null until then.
extern std::atomic<QLLogHandle*> gLogHandle;

namespace installhelper {

template <class... Args>
void ZELog(int level, const char* function, const char* format, const Args&... args) {
    QLLogWrite(gLogHandle.load(std::memory_order_acquire), level, function, format, args...);
}

} // namespace installhelper
