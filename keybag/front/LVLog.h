#pragma once

#include "platform/log/Format.h"
#include "platform/log/RotatingLog.h"

#include <span>

// The daemon's log routine. Each line carries the name of the routine that logs it and goes
// to the rotating disk log once that is open; before (the early-boot pass, the start of the
// daemon) it goes to standard output as "QLV_INIT: <text>" and to the early-boot log file
// when one is open.
namespace lockvaultd {

inline constexpr int kLVLogLevel = 3;

void lockvaultd_logv(const char* name, const char* format,
                     std::span<const platform::log::FormatArg> args);

template <class... Args>
void lockvaultd_log(const char* name, const char* format, const Args&... args) {
    lockvaultd_logv(name, format, platform::log::makeFormatArgs(args...));
}

// The rotating log's handle; giving one sets the disk-log flag, null clears it (tests).
void lockvaultd_set_disk_log(QLLogHandle* handle);
bool lockvaultd_disk_log_enabled();

// The early-boot log descriptor, -1 when closed. The log does not own it.
void lockvaultd_set_early_boot_log(int fd);
int lockvaultd_early_boot_log();

} // namespace lockvaultd
