#pragma once

#include "platform/log/Format.h"

#include <cstdint>
#include <span>
#include <string>

// The rotating disk log the daemons write through. A C-style API, as the daemons call it.
struct QLLogHandle;

// A handle with the name its lines carry and a level; null for an empty name.
// The daemons keep it for the life of the process; tests release it with QLLogClose.
QLLogHandle* QLLogOpen(const char* name, int level);
void QLLogClose(QLLogHandle* handle);

int QLLogGetLevel(const QLLogHandle* handle);
void QLLogSetLevel(QLLogHandle* handle, int level);

// Sends the handle's lines to the host file `path` (its directory is made when missing),
// keeping `fileCount` rotated files beside it, each at most `sizeLimit` bytes (0: no limit).
bool QLLogEnableDiskLogging(QLLogHandle* handle, const std::string& path, int fileCount,
                            uint64_t sizeLimit);

// The daemons' rule: levels up to 5 are written unless the handle's level is below the line's;
// higher levels only when a handle exists and its level reaches the line's.
bool QLLogShouldWrite(const QLLogHandle* handle, int level);

// The n-th rotated file of `path`: its extension replaced by n ("crated.log" -> "crated.1"),
// or ".n" appended when it has none.
std::string QLLogRotatedPath(const std::string& path, int n);

// Writes one line, "<time> <name>[<pid>] <<level>> <function>: <message>", to the handle's
// file, or to stderr (the system log's stand-in) when there is no handle or no file.
void QLLogWriteV(QLLogHandle* handle, int level, const char* function, const char* fmt,
                 std::span<const platform::log::FormatArg> args);

template <class... Args>
void QLLogWrite(QLLogHandle* handle, int level, const char* function, const char* fmt,
                const Args&... args) {
    if (!QLLogShouldWrite(handle, level))
        return;
    QLLogWriteV(handle, level, function, fmt, platform::log::makeFormatArgs(args...));
}
