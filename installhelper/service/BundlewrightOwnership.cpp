#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/service/Bundlewright.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/fs/Lchown.h"

#include <cerrno>
#include <cstring>
#include <fts.h>
#include <sys/stat.h>

namespace installhelper {

static constexpr const char* kWalkFn = "-[Bundlewright _changeOwnerTo:atURL:]";

// A hard link the mobile user made to one of the superuser's files would hand that file over.
static bool isSuperusersLinkedFile(const FTSENT* entry) {
    return entry->fts_info == FTS_F && entry->fts_statp->st_nlink > 1 &&
           entry->fts_statp->st_uid == 0;
}

// One entry of the walk; true when it was given to uid or needed nothing.
static bool ownEntry(const FTSENT* entry, uint32_t uid) {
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
    if (platform::fs::lchownItem(entry->fts_accpath, uid, uid) != 0) {
        ZELog(kZELogLevelError, kWalkFn, "Failed to lchown %s : %s", entry->fts_path,
              std::strerror(errno));
        return false;
    }
    return true;
}

uint64_t Bundlewright::_changeOwnerTo(uint32_t uid, const FileURL& url) const {
    std::string root = url.path();
    char* paths[] = {root.data(), nullptr};
    FTS* walk = ::fts_open(paths, FTS_PHYSICAL | FTS_XDEV | FTS_NOCHDIR, nullptr);
    if (!walk) {
        ZELog(kZELogLevelError, kWalkFn, "fts_open failed for %@ : %s", url.path(),
              std::strerror(errno));
        return 1;
    }
    uint64_t failures = 0;
    while (FTSENT* entry = ::fts_read(walk)) {
        if (!ownEntry(entry, uid))
            ++failures;
    }
    ::fts_close(walk);
    return failures;
}

static bool destinationIsKnownAbsent(const FileURL& url) {
    struct stat st;
    return ::lstat(url.path().c_str(), &st) != 0 && errno == ENOENT;
}

bool Bundlewright::_moveAndUpdateOwnershipFromURL(const FileURL& from, const FileURL& to,
                                                  platform::Error* error) const {
    static constexpr const char* kFn =
        "-[Bundlewright _moveAndUpdateOwnershipFromURL:toURL:withError:]";
    if (!destinationIsKnownAbsent(to))
        return true;
    ZELog(kZELogLevelNotice, kFn,
          "Probably the first upgrade to the new home directory structure. Moving %@ to %@",
          from.path(), to.path());
    platform::Error moveError;
    if (!env_.files.moveItemIfExistsAtURL(from, to, &moveError)) {
        platform::Error made = _CreateAndLogError(
            kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric, &moveError, nullptr,
            "Failed to move data directory into stowd's home directory");
        if (error)
            *error = made;
        return false;
    }
    // A missing source moved nothing: there is nothing to own, and nothing failed.
    if (destinationIsKnownAbsent(to))
        return true;
    const uint64_t failures = _changeOwnerTo(env_.configuration.uid(), to);
    if (failures == 0)
        return true;
    platform::Error made = _CreateAndLogError(
        kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorServiceMigrationFailed, nullptr, nullptr,
        "%llu errors changing ownership for stowd at %@", static_cast<unsigned long long>(failures),
        to.path());
    if (error)
        *error = made;
    return false;
}

} // namespace installhelper
