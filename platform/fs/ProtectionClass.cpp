#include "platform/fs/ProtectionClass.h"

#include <cerrno>
#include <charconv>
#include <mutex>
#include <string>
#include <sys/xattr.h>

namespace platform::fs {

static std::mutex gPredicateMutex;
static DeviceLockedPredicate gDeviceLocked;

static bool deviceIsLocked() {
    DeviceLockedPredicate predicate;
    {
        std::lock_guard lock(gPredicateMutex);
        predicate = gDeviceLocked;
    }
    return predicate && predicate();
}

static bool isLockedClass(int32_t protectionClass) {
    return protectionClass == kProtectionClassA || protectionClass == kProtectionClassB;
}

void setDeviceLockedPredicate(DeviceLockedPredicate predicate) {
    std::lock_guard lock(gPredicateMutex);
    gDeviceLocked = std::move(predicate);
}

int getProtectionClass(int fd, int32_t* protectionClass) {
    char text[16];
    ssize_t n = fgetxattr(fd, kProtectionClassAttribute, text, sizeof text);
    if (n < 0 && errno != ENODATA)
        return -1;
    int32_t value = kProtectionClassNone;
    if (n > 0 && std::from_chars(text, text + n, value).ec != std::errc()) {
        errno = EIO;
        return -1;
    }
    if (protectionClass)
        *protectionClass = value;
    return 0;
}

int setProtectionClass(int fd, int32_t protectionClass) {
    if (protectionClass < kProtectionClassNone || protectionClass > kProtectionClassD) {
        errno = EINVAL;
        return -1;
    }
    int32_t current = kProtectionClassNone;
    if (getProtectionClass(fd, &current) != 0)
        return -1;
    if ((isLockedClass(current) || isLockedClass(protectionClass)) && deviceIsLocked()) {
        errno = EPERM;
        return -1;
    }
    std::string text = std::to_string(protectionClass);
    return fsetxattr(fd, kProtectionClassAttribute, text.data(), text.size(), 0);
}

} // namespace platform::fs
