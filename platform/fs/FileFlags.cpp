#include "platform/fs/FileFlags.h"

#include <cerrno>
#include <charconv>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace platform::fs {

int lgetflags(const char* path, uint32_t* flags) {
    char text[16];
    ssize_t n = lgetxattr(path, kFileFlagsAttribute, text, sizeof text);
    uint32_t value = 0;
    if (n < 0 && errno != ENODATA)
        return -1;
    if (n < 0) {
        // Links and files without the attribute hold no flags, but the item must exist.
        struct stat st;
        if (lstat(path, &st) != 0)
            return -1;
    }
    if (n > 0 && std::from_chars(text, text + n, value).ec != std::errc()) {
        errno = EIO;
        return -1;
    }
    if (flags)
        *flags = value;
    return 0;
}

int lchflags(const char* path, uint32_t flags) {
    struct stat st;
    if (lstat(path, &st) != 0)
        return -1;
    if (S_ISLNK(st.st_mode)) {
        if (flags == 0)
            return 0;
        errno = EOPNOTSUPP;
        return -1;
    }
    if (flags == 0)
        return lremovexattr(path, kFileFlagsAttribute) == 0 || errno == ENODATA ? 0 : -1;
    std::string text = std::to_string(flags);
    return lsetxattr(path, kFileFlagsAttribute, text.data(), text.size(), 0);
}

} // namespace platform::fs
