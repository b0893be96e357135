#pragma once

#include "platform/log/Logger.h"

#include <string_view>

namespace stillforge {

// The service's log handle (category "skyshotservices"). Every statement first reads the
// photo library's SKYSilentLogging preference and writes nothing while it is set.
class SkyshotLog {
public:
    static constexpr const char* kSubsystem = "com.velbin.photos";
    static constexpr const char* kCategory = "skyshotservices";
    // The photo library's preference domain and its silence key.
    static constexpr const char* kPreferencesDomain = "com.velbin.photos";
    static constexpr const char* kSilentLoggingKey = "SKYSilentLogging";

    static bool silent();

    template <class... A> static void debug(std::string_view fmt, const A&... args) {
        log(platform::log::Logger::Level::Debug, fmt, args...);
    }
    template <class... A> static void notice(std::string_view fmt, const A&... args) {
        log(platform::log::Logger::Level::Default, fmt, args...);
    }
    template <class... A> static void error(std::string_view fmt, const A&... args) {
        log(platform::log::Logger::Level::Error, fmt, args...);
    }
    template <class... A>
    static void log(platform::log::Logger::Level level, std::string_view fmt, const A&... args) {
        if (!silent())
            handle().log(level, fmt, args...);
    }

private:
    static const platform::log::Logger& handle();
};

} // namespace stillforge
