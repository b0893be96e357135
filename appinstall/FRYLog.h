#pragma once

#include <atomic>

#include "platform/log/RotatingLog.h"

// The conduit's one log. Levels 3 and 5 are written when there is no handle or the handle's
// level reaches the line's; level 7 only when a handle exists whose level reaches 7.
inline constexpr int kFRYLogLevelError = 3;
inline constexpr int kFRYLogLevelNotice = 5;
inline constexpr int kFRYLogLevelDebug = 7;

// Opened by FRYSetUpLogging and kept for the life of the process; null until then.
extern std::atomic<QLLogHandle*> gFRYLogHandle;

namespace appinstall {

template <class... Args>
void FRYLog(int level, const char* function, const char* format, const Args&... args) {
    QLLogWrite(gFRYLogHandle.load(std::memory_order_acquire), level, function, format, args...);
}

} // namespace appinstall
