#pragma once

#include <string>
#include <sys/xattr.h>
#include <unistd.h>

namespace fstest {

// Whether the file system under dir keeps user extended attributes (the simulated protection
// classes and flags need them).
inline bool userXattrsSupported(const std::string& dir) {
    if (setxattr(dir.c_str(), "user.velbin.probe", "1", 1, 0) != 0)
        return false;
    removexattr(dir.c_str(), "user.velbin.probe");
    return true;
}

} // namespace fstest
