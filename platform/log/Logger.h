#pragma once

#include "platform/log/Format.h"

#include <span>
#include <string>
#include <string_view>

namespace platform::log {

// The unified log: a subsystem and category per component, five levels, and private
// arguments shown as "<private>" unless the process shows them.
class Logger {
public:
    enum class Level { Debug, Info, Default, Error, Fault };

    Logger(std::string subsystem, std::string category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    template <class... Args> void debug(std::string_view fmt, const Args&... args) const {
        log(Level::Debug, fmt, args...);
    }
    template <class... Args> void info(std::string_view fmt, const Args&... args) const {
        log(Level::Info, fmt, args...);
    }
    template <class... Args> void notice(std::string_view fmt, const Args&... args) const {
        log(Level::Default, fmt, args...);
    }
    template <class... Args> void error(std::string_view fmt, const Args&... args) const {
        log(Level::Error, fmt, args...);
    }
    template <class... Args> void fault(std::string_view fmt, const Args&... args) const {
        log(Level::Fault, fmt, args...);
    }

    template <class... Args>
    void log(Level level, std::string_view fmt, const Args&... args) const {
        if (!isEnabled(level))
            return;
        logV(level, fmt, makeFormatArgs(args...));
    }

    void logV(Level level, std::string_view fmt, std::span<const FormatArg> args) const;

    static bool isEnabled(Level level);
    // Process-wide: internal builds show private arguments; debug lines are off by default.
    // $VELBIN_LOG_PRIVATE=1 and $VELBIN_LOG_LEVEL=debug turn them on from the start.
    static void setShowPrivate(bool show);
    static bool showPrivate();
    static void setDebugEnabled(bool enabled);

    // The level as the shared log levels number it (debug 7 ... fault 2).
    static int levelNumber(Level level);
    static const char* levelName(Level level);

private:
    std::string subsystem_;
    std::string category_;
};

} // namespace platform::log
