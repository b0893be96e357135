/*
 * Defines the interface for a log destination: callers use a variadic template, which packs its
 * arguments and passes them to the one virtual method an implementation writes.
 */
#pragma once

#include "platform/log/Format.h"

#include <cstdint>
#include <span>
#include <string_view>

// Where a log facility sends its messages besides the unified log.
class ZULLogging {
public:
    // Lets an implementation be destroyed through a pointer to this base.
    virtual ~ZULLogging() = default;

    // logLevel:file:line:function:monoTime:format: with the format's arguments.
    virtual void logLevelV(int32_t level, const char* file, int32_t line, const char* function,
                           double monoTime, std::string_view format,
                           std::span<const platform::log::FormatArg> args) = 0;
    virtual uint32_t level() const = 0;
    virtual void setLevel(uint32_t level) = 0;

    template <class... Args>
    void logLevel(int32_t level, const char* file, int32_t line, const char* function,
                  double monoTime, std::string_view format, const Args&... args) {
        // The arguments are packed for this call alone, so an implementation must not keep the
        // span.
        logLevelV(level, file, line, function, monoTime, format,
                  platform::log::makeFormatArgs(args...));
    }
};
