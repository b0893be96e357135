#pragma once

#include <cstdint>
#include <string>

// File helpers of the daemon. Paths are device paths.
namespace lockvaultd {

// Gives the file or directory protection class C. 1 when it is in class C now (or does not
// exist: nothing to do), 0 when the change failed (logged when `logFailures`).
int move_fileToClassC(const std::string& path, bool logFailures, bool isDirectory);

// Unmounts the file system mounted at `mountPoint` by its identifier, the last such mount
// first. 0 or -1.
int unmount_by_fsid(const std::string& mountPoint, uint32_t flags);

} // namespace lockvaultd
