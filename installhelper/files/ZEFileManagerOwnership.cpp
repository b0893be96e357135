/*
 * Walks a file tree and brings each entry to a given owner, fixed permissions and, on request, no
 * access control lists. _traverseDirectory drives the walk and hands entries to a block;
 * standardizeOwnershipAtURL supplies standardizeEntry as that block, which in turn calls
 * _removeACLAtPath. The failures differ in weight: a failed chown or chmod is logged and the walk
 * continues, while an invalid link or a list that can't be removed ends it with an error. Entries
 * handled before such an end keep their changes.
 */
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/files/ZEFileManagerErrors.h"
#include "platform/acl/ExtendedAcl.h"
#include "platform/acl/PosixAcl.h"
#include "platform/fs/Lchown.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

namespace installhelper {

using files::fail;
using files::posixError;
using platform::Error;

// The block returns false to stop the walk and is then expected to have filled in `error` itself,
// since nothing is added here.
bool ZEFileManager::_traverseDirectory(const FileURL& url, Error* error,
                                       const TraversalBlock& block) const {
    static constexpr const char* kFn = "-[ZEFileManager _traverseDirectory:error:withBlock:]";
    // A local copy, because fts_open takes mutable strings.
    std::string root = url.path();
    char* paths[] = {root.data(), nullptr};
    // FTS_PHYSICAL reports links themselves instead of following them, FTS_XDEV keeps the walk on
    // the file system it started on, and FTS_NOCHDIR leaves the working directory alone, so
    // fts_path can be used as it stands in the calls made by the block.
    FTS* fts = ::fts_open(paths, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
    if (!fts) {
        int errnum = errno;
        return fail(error, posixError(kFn, __LINE__, errnum, "fts_open failed for %s with error %s",
                                      root, std::strerror(errnum)));
    }
    bool ok = true;
    while (FTSENT* entry = ::fts_read(fts)) {
        // A directory is seen once, on the way down.
        if (entry->fts_info == FTS_DP)
            continue;
        // An entry without status is as unusable as an unreadable directory.
        if (entry->fts_info == FTS_ERR || entry->fts_info == FTS_DNR || entry->fts_info == FTS_NS) {
            ok = fail(error, posixError(kFn, __LINE__, entry->fts_errno, "Error for path %s: %s",
                                        entry->fts_path, std::strerror(entry->fts_errno)));
            break;
        }
        if (!block(entry, error)) {
            ok = false;
            break;
        }
    }
    // The close comes first in the condition so that it runs on every way out of the loop. Its own
    // failure is reported just when nothing failed earlier, so the first error isn't overwritten.
    if (::fts_close(fts) != 0 && ok) {
        int errnum = errno;
        ok = fail(error, posixError(kFn, __LINE__, errnum, "fts_close failed for %s with error %s",
                                    root, std::strerror(errnum)));
    }
    return ok;
}

// A regular file of the superuser linked from elsewhere too: giving the staged copy away
// would give away the other names' file as well.
static bool isSharedSuperuserFile(const struct stat& st) {
    // The regular-file test matters because directories commonly have a link count above 1. A
    // superuser's file with one link, or another user's file with two, is still changed.
    return S_ISREG(st.st_mode) && st.st_nlink > 1 && st.st_uid == 0;
}

bool ZEFileManager::standardizeEntry(FTSENT* entry, const FileURL& root, uid_t uid, gid_t gid,
                                     bool validateSymlinks, bool removeACLs, Error* error) const {
    static constexpr const char* kFn =
        "-[ZEFileManager standardizeOwnershipAtURL:toUID:GID:validateSymlinks:removeACLs:error:]";
    // This is the status taken by the walk, before any change made below.
    const struct stat& st = *entry->fts_statp;
    const char* path = entry->fts_path;
    // Its owner, mode and list are those of the other names too: leave it wholly alone.
    if (isSharedSuperuserFile(st)) {
        ZELog(kZELogLevelError, kFn,
              "Not changing the owner of %s: it belongs to root and has %llu links", path,
              (unsigned long long)st.st_nlink);
        return true;
    }
    // Applies to links as well, and is skipped when both IDs already match.
    if ((st.st_uid != uid || st.st_gid != gid) && platform::fs::lchownItem(path, uid, gid) != 0)
        ZELog(kZELogLevelError, kFn, "Could not chown %s: %s", path, std::strerror(errno));
    bool isLink = S_ISLNK(st.st_mode);
    // A null result means the link was refused or couldn't be resolved; both end the walk. Links
    // are measured against the root of the whole walk, so one may point to a sibling directory
    // inside it.
    if (validateSymlinks && isLink &&
        realPathForURL(FileURL::fileURLWithPath(path), root).isNull()) {
        platform::Dictionary details = ZELegacyDetails("InvalidSymlink");
        return fail(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain,
                                              kZEErrorInvalidSymlink, nullptr, &details,
                                              "invalid symlink at %s", path));
    }
    bool isDir = S_ISDIR(st.st_mode);
    // Everything but a directory gets 0644, so a file with mode 0755 loses its execute bits. The
    // 07777 mask below takes in the set-ID and sticky bits too: 04644 differs from 0644 and is
    // reset.
    mode_t wanted = isDir ? 0755 : 0644;
    // Links carry no permissions of their own here.
    if (!isLink && (st.st_mode & 07777) != wanted &&
        ::fchmodat(AT_FDCWD, path, wanted, AT_SYMLINK_NOFOLLOW) != 0)
        ZELog(kZELogLevelError, kFn, "Could not chmod %s: %s", path, std::strerror(errno));
    if (!removeACLs)
        return true;
    // Only files and directories hold lists; opening a device node or a FIFO could act on it.
    if (!isDir && !S_ISREG(st.st_mode))
        return true;
    return _removeACLAtPath(path, isDir, error);
}

bool ZEFileManager::standardizeOwnershipAtURL(const FileURL& url, uid_t uid, gid_t gid,
                                              bool validateSymlinks, bool removeACLs,
                                              Error* error) const {
    // `url` is both the start of the walk and the boundary for its links.
    return _traverseDirectory(url, error, [&](FTSENT* entry, Error* entryError) {
        return standardizeEntry(entry, url, uid, gid, validateSymlinks, removeACLs, entryError);
    });
}

bool ZEFileManager::_removeACLAtPath(const char* path, bool isDir, Error* error) const {
    static constexpr const char* kFn = "-[ZEFileManager _removeACLAtPath:isDir:error:]";
    // `format` must take the path and then the error text. The number is passed in because one of
    // the steps below returns its error instead of setting errno.
    auto failWith = [&](int errnum, const char* format) {
        Error underlying = posixError(kFn, __LINE__, errnum, format, path, std::strerror(errnum));
        return fail(error, files::genericError(kFn, __LINE__, underlying, "Failed to remove ACL"));
    };
    // A list with no entries; setting it on the file replaces whatever list was there.
    platform::acl::acl_t acl = platform::acl::acl_init(0);
    if (!acl) {
        int errnum = errno;
        Error underlying =
            posixError(kFn, __LINE__, errnum, "acl_init() failed: %s", std::strerror(errnum));
        return fail(error, files::genericError(kFn, __LINE__, underlying, "Failed to remove ACL"));
    }
    // A directory can't be opened for writing, hence the two access modes. O_NOFOLLOW makes the
    // open fail if the last component has become a link since the walk saw it, and O_NONBLOCK
    // keeps it from waiting should a FIFO have taken the name.
    int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (isDir ? O_RDONLY | O_DIRECTORY : O_RDWR);
    int fd = ::open(path, flags);
    bool ok = true;
    if (fd < 0) {
        ok = failWith(errno, isDir ? "opendir of %s failed: %s" : "open of %s failed: %s");
    } else if (platform::acl::acl_set_fd_np(fd, acl, platform::acl::ACL_TYPE_EXTENDED) != 0) {
        // The steps are chained, so each runs only if the one before succeeded and a single error
        // is reported. errno is read here, before the cleanup below can change it.
        ok = failWith(errno,
                      isDir ? "Failed to set ACL on dir %s: %s" : "Failed to set ACL on %s: %s");
    } else if (int errnum = platform::acl::removePosixAcls(fd, isDir)) {
        // The lists the file system enforces go too: only owner, group and other remain.
        ok = failWith(errnum,
                      isDir ? "Failed to set ACL on dir %s: %s" : "Failed to set ACL on %s: %s");
    }
    if (fd >= 0)
        ::close(fd);
    platform::acl::acl_free(acl);
    return ok;
}

} // namespace installhelper
