#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace installhelper {

// Every destination path buffer holds this much, the terminating zero included.
inline constexpr size_t kDeltaPathLimit = 1024;

// The first leading part of path that does not resolve, as failure messages name it.
std::string realpathFailedElement(const std::string& path);

// The last parent resolved, and the directory it was: a walk resolves the same parent for every
// entry of a directory, and one status query shows it is still that directory.
struct DestinationParentCache {
    std::string parent;
    std::string resolved;
    dev_t device = 0;
    ino_t inode = 0;
};

// Resolves path's parent to its real path and appends the last component, refusing a symbolic
// link at the result. One trailing "/" of path is dropped in place. mode is 0 when nothing is
// there; with no mode the final place is not queried, for a caller whose exclusive create checks
// it. Both buffers hold kDeltaPathLimit bytes.
bool realpath_parent_no_symlink(char* path, char* resolved, mode_t* mode,
                                DestinationParentCache* cache = nullptr);

// Joins root and relativePath into path, which must resolve to exactly itself: no symbolic link
// on the way or at the end.
bool make_and_check_dest_path(const char* root, const char* relativePath, char* path, mode_t* mode,
                              DestinationParentCache* cache = nullptr);

} // namespace installhelper
