#include "platform/fs/ProtectionClass.h"

#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <charconv>
#include <string>
#include <sys/xattr.h>

namespace platform::fs {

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
    if (int refused = simkernel::protectionClassChange(current, protectionClass)) {
        errno = refused;
        return -1;
    }
    std::string text = std::to_string(protectionClass);
    return fsetxattr(fd, kProtectionClassAttribute, text.data(), text.size(), 0);
}

} // namespace platform::fs
