#include "platform/fs/ProtectionClass.h"

#include <cerrno>
#include <charconv>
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

} // namespace platform::fs
