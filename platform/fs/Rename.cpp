#include "platform/fs/Rename.h"

#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace platform::fs {

static std::mutex gFailureLock;
static std::function<bool(const std::string&)> gFailurePredicate;
static int gFailureError = 0;

static int injectedErrorFor(const char* to) {
    std::lock_guard<std::mutex> guard(gFailureLock);
    return gFailurePredicate && gFailurePredicate(to) ? gFailureError : 0;
}

void failRenamesForTesting(std::function<bool(const std::string& to)> predicate, int errnum) {
    std::lock_guard<std::mutex> guard(gFailureLock);
    gFailurePredicate = std::move(predicate);
    gFailureError = errnum;
}

static int injectedRenameError(const char* to) {
    int injected = simkernel::takeFault(kRenameFault);
    return injected != 0 ? injected : injectedErrorFor(to);
}

int renameItem(const char* from, const char* to) {
    if (int injected = injectedRenameError(to)) {
        errno = injected;
        return -1;
    }
    return ::rename(from, to);
}

int renameItemAt(int fromDirectory, const char* from, int toDirectory, const char* to) {
    if (int injected = injectedRenameError(to)) {
        errno = injected;
        return -1;
    }
    return ::renameat(fromDirectory, from, toDirectory, to);
}

} // namespace platform::fs
