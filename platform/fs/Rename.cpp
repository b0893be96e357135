#include "platform/fs/Rename.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace platform::fs {

static std::atomic<int> gNextRenameError{0};

void failNextRenameForTesting(int errnum) {
    gNextRenameError.store(errnum);
}

int renameItem(const char* from, const char* to) {
    int injected = gNextRenameError.exchange(0);
    if (injected != 0) {
        errno = injected;
        return -1;
    }
    return ::rename(from, to);
}

} // namespace platform::fs
