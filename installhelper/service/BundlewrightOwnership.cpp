/*
 * Moves a file or directory to a new place and gives everything in it to the install daemon's
 * user. The move runs only when the destination is known to be absent. A source in the mobile home
 * is reached through directory descriptors that follow no links, any other through the file
 * manager. After that a walk over the moved tree changes each entry's owner and counts the
 * refusals, and a count above zero becomes the caller's error.
 */
#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/service/Bundlewright.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/fs/BeneathDirectory.h"
#include "platform/fs/Lchown.h"
#include "platform/fs/Rename.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

namespace installhelper {

static constexpr const char* kWalkFn = "-[Bundlewright _changeOwnerTo:atURL:]";

// A hard link the mobile user made to one of the superuser's files would hand that file over.
static bool isSuperusersLinkedFile(const FTSENT* entry) {
    // Regular files only, because a directory normally has more than one link. A file of user 0
    // with two links is held back; with one link, or with two links and another owner, it goes
    // through.
    return entry->fts_info == FTS_F && entry->fts_statp->st_nlink > 1 &&
           entry->fts_statp->st_uid == 0;
}

// One entry of the walk; true when it was given to uid or needed nothing.
static bool ownEntry(const FTSENT* entry, uint32_t uid) {
    // fts reports a directory twice, before its contents (FTS_D) and after them (FTS_DP). The
    // owner is changed on the first visit, so the second has nothing to do. The default case takes
    // what fts could not read or stat and counts it as a failure.
    switch (entry->fts_info) {
    case FTS_DP:
        return true;
    case FTS_D:
    case FTS_F:
    case FTS_SL:
    case FTS_SLNONE:
    case FTS_DEFAULT:
        break;
    default:
        ZELog(kZELogLevelError, kWalkFn, "FTS returned error for %s : %s", entry->fts_path,
              std::strerror(entry->fts_errno));
        return false;
    }
    if (isSuperusersLinkedFile(entry)) {
        ZELog(kZELogLevelError, kWalkFn,
              "Not changing owner of %s : it belongs to the superuser and has %llu links",
              entry->fts_path, static_cast<unsigned long long>(entry->fts_statp->st_nlink));
        return false;
    }
    // Acts on a symbolic link itself and not on its target. The user id serves as the group id
    // too.
    if (platform::fs::lchownItem(entry->fts_accpath, uid, uid) != 0) {
        ZELog(kZELogLevelError, kWalkFn, "Failed to lchown %s : %s", entry->fts_path,
              std::strerror(errno));
        return false;
    }
    return true;
}

uint64_t Bundlewright::_changeOwnerTo(uint32_t uid, const FileURL& url) const {
    // fts_open takes pointers to non-const characters, hence a copy of the path that can be
    // written to.
    std::string root = url.path();
    char* paths[] = {root.data(), nullptr};
    // FTS_PHYSICAL reports links instead of following them, FTS_XDEV keeps the walk on one file
    // system, and FTS_NOCHDIR leaves the working directory alone, which all threads of the process
    // share.
    FTS* walk = ::fts_open(paths, FTS_PHYSICAL | FTS_XDEV | FTS_NOCHDIR, nullptr);
    if (!walk) {
        ZELog(kZELogLevelError, kWalkFn, "fts_open failed for %@ : %s", url.path(),
              std::strerror(errno));
        // Nothing was walked, but the caller tests only for zero, so this has to count as a
        // failure.
        return 1;
    }
    uint64_t failures = 0;
    // A refused entry does not stop the walk: ten entries of which two are refused give 2, with
    // the other eight changed.
    while (FTSENT* entry = ::fts_read(walk)) {
        if (!ownEntry(entry, uid))
            ++failures;
    }
    ::fts_close(walk);
    return failures;
}

// True only for ENOENT. Any other lstat failure, such as a denied search, leaves the answer open
// and reads as not absent. A dangling link counts as present, since lstat looks at the link
// itself.
static bool destinationIsKnownAbsent(const FileURL& url) {
    struct stat st;
    return ::lstat(url.path().c_str(), &st) != 0 && errno == ENOENT;
}

// Renames from, reached through the mobile home without following a link, to `to`: 0, or the
// error number. A missing source, or a link planted on its way, moves nothing.
static int moveOutOfMobileHome(const ZEHMobileHome& home, const FileURL& from, const FileURL& to) {
    static constexpr const char* kFn =
        "-[Bundlewright _moveAndUpdateOwnershipFromURL:toURL:withError:]";
    platform::fs::BeneathDirectory parent;
    std::string leaf;
    const int opened = home.openParentOf(from, parent, leaf);
    if (ZEHMobileHome::isPlantedLink(opened)) {
        ZELog(kZELogLevelError, kFn, "Nothing to migrate at %@: a link or file on its way (%s)",
              from.path(), std::strerror(opened));
        return 0;
    }
    struct stat st;
    // The parent's descriptor is used only when opened is 0, so the order of these tests matters.
    // A stat failure other than ENOENT falls through, and the rename then reports its own error.
    if (opened == ENOENT ||
        (opened == 0 && ::fstatat(parent.fd(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
         errno == ENOENT))
        return 0;
    if (opened != 0)
        return opened;
    // O_NOFOLLOW makes the open fail if the destination's parent is itself a link. The rename then
    // works from two open directories and two leaf names, so neither parent path is looked up
    // again.
    const int into = ::open(to.URLByDeletingLastPathComponent().path().c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (into < 0)
        return errno;
    int result =
        platform::fs::renameItemAt(parent.fd(), leaf.c_str(), into, to.lastPathComponent().c_str());
    // Saved before close, which may overwrite errno.
    result = result == 0 ? 0 : errno;
    ::close(into);
    return result;
}

bool Bundlewright::_moveAndUpdateOwnershipFromURL(const FileURL& from, const FileURL& to,
                                                  platform::Error* error) const {
    static constexpr const char* kFn =
        "-[Bundlewright _moveAndUpdateOwnershipFromURL:toURL:withError:]";
    // Something already at the destination means there is nothing to do: it is neither replaced
    // nor re-owned, and a repeated migration passes here.
    if (!destinationIsKnownAbsent(to))
        return true;
    ZELog(kZELogLevelNotice, kFn,
          "Probably the first upgrade to the new home directory structure. Moving %@ to %@",
          from.path(), to.path());
    const ZEHMobileHome home = mobileHome();
    platform::Error moveError;
    bool moved = true;
    // The mobile user can change what lies in that home, so such a source must not be opened by
    // its plain path.
    if (home.contains(from)) {
        if (int errnum = moveOutOfMobileHome(home, from, to)) {
            moveError = platform::Error::posix(errnum, std::strerror(errnum));
            moved = false;
        }
    } else {
        moved = env_.files.moveItemIfExistsAtURL(from, to, &moveError);
    }
    if (!moved) {
        platform::Error made = _CreateAndLogError(
            kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric, &moveError, nullptr,
            "Failed to move data directory into stowd's home directory");
        // The error pointer may be null; the failure has been logged by then in any case.
        if (error)
            *error = made;
        return false;
    }
    // A missing source moved nothing: there is nothing to own, and nothing failed.
    if (destinationIsKnownAbsent(to))
        return true;
    // Covers the whole moved tree, as its entries come with the owners they had at the old place.
    const uint64_t failures = _changeOwnerTo(env_.configuration.uid(), to);
    if (failures == 0)
        return true;
    platform::Error made =
        _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorServiceMigrationFailed,
                           nullptr, nullptr, "%llu errors changing ownership for stowd at %@",
                           static_cast<unsigned long long>(failures), to.path());
    if (error)
        *error = made;
    return false;
}

ZEHMobileHome Bundlewright::mobileHome() const {
    return ZEHMobileHome(env_.configuration.rootPath(), env_.configuration.mobilePath());
}

} // namespace installhelper
