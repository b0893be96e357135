#pragma once

#include "platform/log/Format.h"

#include <span>

// Where the keybag-file code logs: the daemon installs its log routine at start (and again
// once the disk log is open); without one, lines are dropped.
namespace lockvaultd {

using LVLogFunction = void (*)(const char* name, const char* format,
                               std::span<const platform::log::FormatArg> args);

void set_log_function(LVLogFunction function);
void set_logv_function(LVLogFunction function);

// Prefers the argument-list routine, as the variadic one only wraps it.
void forward_logv(const char* name, const char* format,
                  std::span<const platform::log::FormatArg> args);

template <class... Args>
void forward_log(const char* name, const char* format, const Args&... args) {
    forward_logv(name, format, platform::log::makeFormatArgs(args...));
}

} // namespace lockvaultd
