#pragma once

#include "platform/log/Logger.h"

#include <string_view>

namespace platform::migration {

// The migration framework's unified log.
const platform::log::Logger& migrationLogger();
// The framework's numeric levels (3 error, 5 default, 6 notice, 7 debug) on the log's.
platform::log::Logger::Level migrationLogLevel(int level);

} // namespace platform::migration

// The framework's log function: a numeric level and a format with "%@".
template <class... Args> void _KQLogFunc(int level, std::string_view format, const Args&... args) {
    platform::migration::migrationLogger().log(platform::migration::migrationLogLevel(level),
                                               format, args...);
}
