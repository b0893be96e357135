#include "keybag/front/LVFileUtilities.h"

#include "keybag/front/LVLog.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lockvaultd {

int move_fileToClassC(const std::string& path, bool logFailures, bool isDirectory) {
    int flags = isDirectory ? (O_RDONLY | O_DIRECTORY) : O_RDWR;
    int fd = ::open(platform::DevicePath(path).c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return 1;
    platform::FileDescriptor owner(fd);
    int32_t current = -1;
    if (platform::fs::getProtectionClass(fd, &current) == 0 &&
        current == platform::fs::kProtectionClassC)
        return 1;
    if (platform::fs::setProtectionClass(fd, platform::fs::kProtectionClassC) == 0)
        return 1;
    if (logFailures)
        lockvaultd_log("move_fileToClassC", "Failed to set class C on file:%s with error %d", path,
                       errno);
    return 0;
}

// Mount points compare as device paths ("/private/var"), whatever trailing slash was given.
static std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

int unmount_by_fsid(const std::string& mountPoint, uint32_t flags) {
    auto mounts = platform::simkernel::mountTable();
    std::string wanted = withoutTrailingSlash(mountPoint);
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (withoutTrailingSlash(it->mountOnName) != wanted)
            continue;
        if (platform::simkernel::unmountByFsid(it->fsid, flags) == 0)
            return 0;
        lockvaultd_log("unmount_by_fsid", "sysctl_fsid failed with error:%d", errno);
        return -1;
    }
    lockvaultd_log("unmount_by_fsid", "getmntfsid failed with error:%d",
                   mounts.empty() ? errno : ENOENT);
    return -1;
}

} // namespace lockvaultd
