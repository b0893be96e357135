#include "platform/fs/Lchown.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace platform::fs {

static std::mutex gFailureLock;
static std::function<bool(const std::string&)> gFailurePredicate;
static int gFailureError = 0;

static int injectedErrorFor(const char* path) {
    std::lock_guard<std::mutex> guard(gFailureLock);
    return gFailurePredicate && gFailurePredicate(path) ? gFailureError : 0;
}

void failLchownsForTesting(std::function<bool(const std::string& path)> predicate, int errnum) {
    std::lock_guard<std::mutex> guard(gFailureLock);
    gFailurePredicate = std::move(predicate);
    gFailureError = errnum;
}

int lchownItem(const char* path, uid_t owner, gid_t group) {
    if (int injected = injectedErrorFor(path)) {
        errno = injected;
        return -1;
    }
    return ::lchown(path, owner, group);
}

} // namespace platform::fs
