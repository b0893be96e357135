#pragma once

#include <sys/types.h>

namespace platform::fs {

// Makes path and every missing parent with mode. Returns 0 when the last directory was made
// now, EEXIST when it already was a directory, else the error number (ENOTDIR when
// something other than a directory is in the way).
int mkpath_np(const char* path, mode_t mode);

} // namespace platform::fs
