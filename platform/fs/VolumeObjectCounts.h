#pragma once

#include <cstdint>

namespace platform::fs {

// A volume's file and directory counts, as the file system's volume attributes give them.
// Linux keeps no such totals, so they come from a walk of the volume from `path` (the volume's
// mount point, on a device: a folder beneath the root) that never follows a link and never
// enters another mounted file system. The path's own directory counts as one directory; a link
// counts as one file whatever it points to; every other non-directory is one file.
struct VolumeObjectCounts {
    uint64_t files = 0;
    uint64_t directories = 0;
};

// 0, or -1 and errno when path cannot be opened as a directory (ENOENT; ENOTDIR, for a link
// too). A folder below that cannot be read is counted but not entered, not an error.
int volumeObjectCounts(const char* path, VolumeObjectCounts* counts);

} // namespace platform::fs
