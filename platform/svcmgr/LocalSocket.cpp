#include "platform/svcmgr/LocalSocket.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform::svcmgr {

SocketFileId SocketFileId::of(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino};
}

void unlinkIfSame(const std::string& path, const SocketFileId& id) {
    if (id.ino != 0 && SocketFileId::of(path) == id)
        ::unlink(path.c_str());
}

} // namespace platform::svcmgr
