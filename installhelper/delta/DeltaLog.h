#pragma once

#include "platform/log/RotatingLog.h"

namespace bundlewright {

// The handle the delta functions write through; none until the helper opens its log.
QLLogHandle*& deltaLogHandle();

inline constexpr int kDeltaLogError = 3;
inline constexpr int kDeltaLogDebug = 7;

template <class... Args>
void deltaLog(int level, const char* function, const char* fmt, const Args&... args) {
    QLLogWrite(deltaLogHandle(), level, function, fmt, args...);
}

} // namespace bundlewright
