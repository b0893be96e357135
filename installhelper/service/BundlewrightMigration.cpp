/*
 * Moves the old data directory and the old logs out of their former places, clears what is left
 * and records the migration in a marker file. migrateMobileContent drives it: data first, then the
 * log listing, then each log, then the removals and last the marker. Two results steer the end.
 * The reply carries log failures only, while the marker also needs the data move to have
 * succeeded.
 */
#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/service/Bundlewright.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/devinfo/SystemVersion.h"
#include "platform/foundation/Date.h"
#include "shared/installutilities/BerthkitAdditions.h"

#include <cerrno>
#include <cstring>

namespace installhelper {

// Shared by listOldLogs and migrateMobileContent, so that both log under the request's name.
static constexpr const char* kMigrateFn = "-[Bundlewright migrateMobileContentWithCompletion:]";
static constexpr const char* kVersionKey = "ZEHMigrationVersionNumber";
static constexpr const char* kTimeKey = "ZEHMigrationTime";

// Falls back to "Unknown" both when the system has no version dictionary and when getOr finds no
// build version in it, so the marker still gets a value under its version key.
static std::string runningBuildVersion() {
    auto version = platform::devinfo::copySystemVersionDictionary();
    if (!version)
        return "Unknown";
    return platform::getOr<std::string>(*version, platform::devinfo::kSystemVersionBuildVersionKey,
                                        "Unknown");
}

static bool isNoSuchFile(const platform::Error& error) {
    // The domain is tested along with the code, since the same number in another domain would be a
    // different error.
    return error.domain() == platform::kPOSIXErrorDomain && error.code() == ENOENT;
}

// Returns nothing: a marker that could not be written is logged and leaves the request's reply as
// it was.
void Bundlewright::_writeMigrationFileToDiskAtURL(const FileURL& url) const {
    static constexpr const char* kFn = "-[Bundlewright _writeMigrationFileToDiskAtURL:]";
    const platform::Dictionary marker{
        {kVersionKey, runningBuildVersion()},
        {kTimeKey,
         platform::Value(platform::Date::fromSystemClock(std::chrono::system_clock::now()))
             .description()}};
    platform::Error error;
    if (!shared::ZE_writeToURL(marker, url, platform::PropertyListFormat::Xml,
                               shared::kZEDataWritingAtomic, &error)) {
        ZELog(kZELogLevelError, kFn, "Failed to write migration file at %@ : %@", url.path(),
              error);
        return;
    }
    ZELog(kZELogLevelNotice, kFn, "Migration successfully completed. Writing file at %@",
          url.path());
}

// Each old log to the log directory under its name, every one tried; the last failure.
static std::optional<platform::Error> moveOldLogs(const Bundlewright& service,
                                                  const std::vector<FileURL>& items,
                                                  const FileURL& logDirectory) {
    // With three logs of which the first two fail, the third is still tried and the second one's
    // error is returned.
    std::optional<platform::Error> last;
    for (const FileURL& item : items) {
        platform::Error error;
        // A log whose name is already taken in the log directory counts as done: the call returns
        // true without touching either file.
        if (!service._moveAndUpdateOwnershipFromURL(
                item, logDirectory.URLByAppendingPathComponent(item.lastPathComponent()), &error))
            last = error;
    }
    return last;
}

// The old log directory's items, reached without following the mobile user's links; a link on
// the way reads as a directory that is not there.
static std::optional<std::vector<FileURL>>
listOldLogs(const ZEHMobileHome& home, const FileURL& oldLogs, platform::Error* error) {
    platform::fs::BeneathDirectory parent;
    std::string leaf;
    std::vector<std::string> names;
    int errnum = home.openParentOf(oldLogs, parent, leaf);
    if (ZEHMobileHome::isPlantedLink(errnum)) {
        ZELog(kZELogLevelError, kMigrateFn,
              "Nothing to migrate at %@: a link or file on its way (%s)", oldLogs.path(),
              std::strerror(errnum));
        // Turned into "no such file" so that migrateMobileContent takes its nothing-to-move branch
        // instead of replying with an error.
        errnum = ENOENT;
    } else if (errnum == 0) {
        // Reached only with the parent open. A listing error lands in the same variable and is
        // handled by the common check below.
        errnum = ZEHMobileHome::listFolder(parent, leaf, names);
    }
    if (errnum != 0) {
        *error = platform::Error::posix(errnum, std::strerror(errnum));
        // None means that the listing failed. An empty folder gives an empty vector instead, and
        // the caller treats the two differently.
        return std::nullopt;
    }
    std::vector<FileURL> items;
    for (const std::string& name : names)
        items.push_back(oldLogs.URLByAppendingPathComponent(name));
    return items;
}

std::optional<platform::Error> Bundlewright::migrateMobileContent() const {
    ZEGlobalConfiguration& config = env_.configuration;
    const ZEHMobileHome home = mobileHome();
    platform::Error ignored;
    // The error is dropped on purpose of the reply: _moveAndUpdateOwnershipFromURL has logged it,
    // and a false here only holds back the marker and the removal of the old logs.
    const bool dataMoved = _moveAndUpdateOwnershipFromURL(config.oldDataDirectoryPath(),
                                                          config.dataDirectoryPath(), &ignored);
    const FileURL oldLogs = config.oldLoggingPath();
    platform::Error listingError;
    auto items = listOldLogs(home, oldLogs, &listingError);
    std::optional<platform::Error> replyError;
    bool writeMarker = false;
    if (items) {
        replyError = moveOldLogs(*this, *items, config.logDirectory());
        // If the data moved but one log of three failed, the reply carries that log's error, no
        // marker is written and the old log directory stays.
        writeMarker = dataMoved && !replyError;
    } else if (isNoSuchFile(listingError)) {
        // No old log directory means no logs to move, so the data move alone decides.
        writeMarker = dataMoved;
    } else {
        replyError = _CreateAndLogError(kMigrateFn, __LINE__, ZEInstallerErrorDomain,
                                        kZEErrorServiceMigrationFailed, &listingError, nullptr,
                                        "Failed to get items for deletion: %@ : %@", oldLogs.path(),
                                        listingError);
    }
    // Only after a full success, since logs that failed to move are still in there.
    if (writeMarker)
        home.removeItem(oldLogs);
    // Runs whatever the outcome above, and its result does not affect the reply.
    home.removeItem(config.oldArchiveDirectory());
    // Written last, so a run that ends early leaves no marker behind.
    if (writeMarker)
        _writeMigrationFileToDiskAtURL(config.roleUserMigrationMarkerFilePath());
    return replyError;
}

} // namespace installhelper
