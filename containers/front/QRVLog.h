#pragma once

#include "platform/log/RotatingLog.h"

// The daemon's one log: every line carries a level and the name of the function that logs it.
namespace crated {

inline constexpr int kQRVLogLevelError = 3;
inline constexpr int kQRVLogLevelNotice = 5;
inline constexpr int kQRVLogLevelDebug = 7;

// The rotating-log handle opened at start-up, or null when none could be opened (lines of
// level 3 and 5 still reach the log library then).
QLLogHandle* QRVLogHandle();
void QRVSetLogHandle(QLLogHandle* handle);

// Levels 3 and 5 are written unless the handle's level is below the line's; level 7 only
// when a handle exists whose level is at least 7.
bool QRVLogShouldWrite(int level);

template <class... Args>
void QRVLog(int level, const char* function, const char* format, const Args&... args) {
    QLLogWrite(QRVLogHandle(), level, function, format, args...);
}

} // namespace crated
