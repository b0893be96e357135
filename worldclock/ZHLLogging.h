#pragma once

#include "platform/log/Logger.h"

// The time apps' shared log categories; the world clock writes under its own.
namespace meridians {

inline constexpr const char* kTimeAppsLogSubsystem = "com.velbin.mirltimeapps";
inline constexpr int ZHLLoggingCategoryCount = 9;
inline constexpr int ZHLLoggingCategoryWorldClock = 5;

// The handle of a category below ZHLLoggingCategoryCount; any other stops the process.
const platform::log::Logger& ZHLLogForCategory(int category);

// The world clock's own handle, category 5.
inline const platform::log::Logger& MRDLog() {
    return ZHLLogForCategory(ZHLLoggingCategoryWorldClock);
}

} // namespace meridians
