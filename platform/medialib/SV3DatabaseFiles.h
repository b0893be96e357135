#pragma once

// The library's file helpers. A library file is the main file and its "-wal" and "-shm"
// siblings; the helpers treat the three as one.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::medialib {

// Empties the library in place for the next coerce to remake: the main file truncated to
// zero, its "-wal" and "-shm" removed. The library's connections must be closed first.
// `options` is accepted for callers' sake; every value truncates the same way.
bool SV3TruncateDatabase(const std::string& path, int options);
// A consistent copy of a live library (WAL content included) that opens on its own.
bool SV3CopyDatabase(const std::string& source, const std::string& destination);
// Removes the files; missing ones count as removed. How many were removed.
size_t SV3DeleteAssetsAtPaths(const std::vector<std::string>& paths);
// Bytes the file, or the folder with everything under it, takes on disk.
uint64_t SV3GetDiskUsageForPath(const std::string& path);
// The processes (this one too) holding the file, or its "-wal" or "-shm", open.
std::vector<pid_t> SV3GetProcessesWithOpenFileHandle(const std::string& path);

} // namespace platform::medialib
