#include "platform/fs/ProtectionClassRules.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/xattr.h>

namespace platform::fs {

static bool isLockedClass(int32_t protectionClass) {
    return protectionClass == kProtectionClassA || protectionClass == kProtectionClassB;
}

ProtectionClassRules::ProtectionClassRules(DeviceLockedPredicate deviceLocked)
    : deviceLocked_(std::move(deviceLocked)) {
    if (deviceLocked_)
        return;
    std::fprintf(stderr, "protection-class rules made without a lock-state source\n");
    std::abort();
}

int ProtectionClassRules::setProtectionClass(int fd, int32_t protectionClass) const {
    if (protectionClass < kProtectionClassNone || protectionClass > kProtectionClassD) {
        errno = EINVAL;
        return -1;
    }
    int32_t current = kProtectionClassNone;
    if (getProtectionClass(fd, &current) != 0)
        return -1;
    if ((isLockedClass(current) || isLockedClass(protectionClass)) && deviceLocked_()) {
        errno = EPERM;
        return -1;
    }
    std::string text = std::to_string(protectionClass);
    return fsetxattr(fd, kProtectionClassAttribute, text.data(), text.size(), 0);
}

} // namespace platform::fs
