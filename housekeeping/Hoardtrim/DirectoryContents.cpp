/*
 * Empties a directory under the policy its RemovalContext sets. The directory is opened, its
 * descriptor goes to BeneathRemoval, and the callbacks here answer for each item. The confirm
 * callback asks the auto-purge check, removes until enough bytes are counted, or removes
 * everything. The running byte count stays in the caller's context.
 */
#include "housekeeping/Hoardtrim/DirectoryContents.h"

#include "housekeeping/Hoardtrim/BeneathRemoval.h"
#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "platform/purge/Hoardpurge.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace hoardtrim {

namespace fs = platform::fs;

namespace {

// Which of the confirm callback's decisions a "%d" line comes from.
enum RemovalLine : int {
    kNoContextLine = 1,
    kSizedRemovalLine = 2,
    kSizedKeptLine = 3,
    kUnconditionalLine = 4,
};

std::string lastComponent(const char* path) {
    const char* slash = strrchr(path, '/');
    // "/a/b.db" gives "b.db"; a path without a slash is returned whole.
    return slash ? slash + 1 : path;
}

} // namespace

int removeErrorCallback(fs::RemoveFileState& state, const char* path, void*) {
    int errnum = 0;
    if (fs::removefile_state_get(&state, fs::kRemoveFileStateErrno, &errnum) != 0)
        purgeLog().error("removefile_state_get failed: %s", strerror(errno));
    else
        purgeLog().error("remove file ERROR for %s : %s", path, strerror(errnum));
    // Skip, not stop, so one item that can't be removed doesn't end the purge.
    return fs::kRemoveFileSkip;
}

int removeConfirmCallback(fs::RemoveFileState&, const char* path, void* opaque) {
    auto* context = static_cast<RemovalContext*>(opaque);
    if (!context) {
        purgeLog().notice("%d unconditionally removing %s", int(kNoContextLine), path);
        return fs::kRemoveFileProceed;
    }
    // Tested first, so it wins when a size table is given too.
    if (context->autoPurgeCheck) {
        if (platform::purge::HoardpurgeAutoPurgeAllowed(path)) {
            purgeLog().notice("    removing %s", path);
            return fs::kRemoveFileProceed;
        }
        purgeLog().notice("NOT removing %s", path);
        return fs::kRemoveFileSkip;
    }
    if (context->sizesByFileName) {
        // With 100 needed and files of 60, 60 and 10, the first two go, as 0 and 60 are below 100,
        // and the third stays at 120. A need of 0 keeps everything.
        if (context->deletedBytes >= context->neededBytes) {
            purgeLog().notice("%d NOT removing %s", int(kSizedKeptLine), path);
            return fs::kRemoveFileSkip;
        }
        const std::string key = lastComponent(path);
        purgeLog().notice("needed: %llu, deleted: %llu key: %@, path: %s", context->neededBytes,
                          context->deletedBytes, key, path);
        // A name missing from the table counts as 0 bytes but is still removed.
        const uint64_t size = platform::getOr<uint64_t>(*context->sizesByFileName, key, 0);
        context->deletedBytes += size;
        purgeLog().notice("%d removing %s (%llu bytes)", int(kSizedRemovalLine), path, size);
        return fs::kRemoveFileProceed;
    }
    purgeLog().notice("%d unconditionally removing %s", int(kUnconditionalLine), path);
    return fs::kRemoveFileProceed;
}

void removeDirectoryContents(int dirfd, const std::string& path, RemovalContext* context) {
    fs::RemoveFileState state;
    state.setErrorCallback([context](fs::RemoveFileState& s, const char* p) {
        return removeErrorCallback(s, p, context);
    });
    if (!context)
        purgeLog().notice("NO CONTEXT, unconditionally removing %s", path);
    state.setConfirmCallback(removeConfirmCallback, context);
    // The error callback takes the failures of the walk itself, so this reports a directory that
    // could not be examined or opened at the start.
    if (BeneathRemoval::removeContents(dirfd, path, &state) != 0)
        purgeLog().error("removefile failed for %s : %s", path, strerror(errno));
}

void removeDirectoryContents(const char* path, RemovalContext* context) {
    if (!path)
        return;
    // A link as the last component is refused rather than followed.
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        purgeLog().error("removefile failed for %s : %s", path, strerror(errno));
        return;
    }
    removeDirectoryContents(fd, path, context);
    // The other overload only borrows the descriptor, so it is closed here.
    close(fd);
}

} // namespace hoardtrim
