#include "platform/acl/PosixAcl.h"

#include <cerrno>
#include <sys/xattr.h>

namespace platform::acl {

static constexpr const char* kAccessAttribute = "system.posix_acl_access";
static constexpr const char* kDefaultAttribute = "system.posix_acl_default";

static int removeAttribute(int fd, const char* name) {
    if (::fremovexattr(fd, name) == 0)
        return 0;
    return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP ? 0 : errno;
}

int removePosixAcls(int fd, bool isDirectory) {
    if (int result = removeAttribute(fd, kAccessAttribute))
        return result;
    return isDirectory ? removeAttribute(fd, kDefaultAttribute) : 0;
}

} // namespace platform::acl
