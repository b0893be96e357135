/*
 * Carries out the helper's migrate, wipe and stage requests and answers each through its
 * completion. Each request runs in ZEHRunGuarded with two callbacks: the body, which replies with
 * the outcome, and a second that replies with the Error it is handed. Staging has two phases. A
 * temporary directory is first made under the staging root as the configured user, then the item
 * is checked, moved in and re-owned outside that user step. A failure in the second phase passes
 * one clean-up point that removes the temporary directory before the error goes back.
 */
#include "installhelper/service/Bundlewright.h"

#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/service/ZEHExceptionGuard.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/foundation/JXException.h"

namespace installhelper {

using platform::Error;

// A path the file system cannot hold (an embedded NUL) cannot name an item: the platform
// raises, as its path conversion does, rather than cut the path short.
FileURL ZEHFileURLFromPath(const std::string& path) {
    // A std::string keeps its own length, so find sees a NUL in the middle: for '/', 'a', NUL, 'b'
    // it gives 2 and the call raises, where a C string would have ended at "/a". Call it inside a
    // guarded body.
    if (path.find('\0') != std::string::npos)
        throw platform::JXException(platform::JXException::kInvalidArgumentException,
                                    "path has no file-system representation");
    return FileURL::fileURLWithPath(path);
}

void Bundlewright::migrateMobileContentWithCompletion(ErrorReply completion) {
    static constexpr const char* kFn = "-[Bundlewright migrateMobileContentWithCompletion:]";
    ZEHRunGuarded(
        kFn, env_.configuration.isInternalImageType(),
        [&] { completion(migrateMobileContent()); }, [&](const Error& e) { completion(e); });
}

// Removes the root itself, not just what is in it, and does not make it again. The file manager's
// error goes back as it is, without the installer-domain error that staging puts around its
// failures.
void Bundlewright::wipeStagingRootWithCompletion(ErrorReply completion) {
    static constexpr const char* kFn = "-[Bundlewright wipeStagingRootWithCompletion:]";
    ZEHRunGuarded(
        kFn, env_.configuration.isInternalImageType(),
        [&] {
            const FileURL root = env_.configuration.stagingRoot();
            Error error;
            if (env_.files.removeItemAtURL(root, &error))
                return completion(std::nullopt);
            ZELog(kZELogLevelError, kFn, "Failed to remove staging directory at %@ : %@",
                  root.path(), error);
            completion(error);
        },
        [&](const Error& e) { completion(e); });
}

void Bundlewright::stageItemAtURL(const std::optional<std::string>& item,
                                  StageReply completion) {
    static constexpr const char* kFn = "-[Bundlewright stageItemAtURL:completion:]";
    ZEHRunGuarded(
        kFn, env_.configuration.isInternalImageType(),
        [&] {
            // Must come before *item below, as reading an empty optional is undefined. An empty
            // string is not none: it passes this test and goes on to stageItem.
            if (!item) {
                return completion(std::nullopt, _CreateAndLogError(
                                                    kFn, __LINE__, ZEInstallerErrorDomain,
                                                    kZEErrorStageWithoutPath, nullptr, nullptr,
                                                    "Input Path cannot be nil"));
            }
            // Starts unset, and stageItem fills it only once the item is known to exist. A failure
            // before that point therefore replies with no path, a later one with both the path and
            // the error.
            FileURL destination;
            auto error = stageItem(ZEHFileURLFromPath(*item), &destination);
            if (!error)
                return completion(destination.path(), std::nullopt);
            // After a failed move or re-owning the computed destination goes back, although
            // its directory is gone.
            completion(destination ? std::optional<std::string>(destination.path())
                                   : std::nullopt,
                       error);
        },
        [&](const Error& e) { completion(std::nullopt, e); });
}

// Returns none on success. *destination is written only after the temporary directory was made and
// the item found, so a caller must be ready for it to stay untouched.
std::optional<Error> Bundlewright::stageItem(const FileURL& item, FileURL* destination) const {
    static constexpr const char* kFn = "-[Bundlewright stageItemAtURL:completion:]";
    ZEGlobalConfiguration& config = env_.configuration;
    FileURL temporary;
    Error createError;
    // As the install daemon's user, so that the staging root and the directory are its own.
    auto asUser = _asUser(config.uid(), [&] {
        // The block writes to locals of this method by reference, which holds because _asUser
        // waits for the block to end.
        temporary = env_.files.createTemporaryDirectoryInDirectoryURL(config.stagingRoot(),
                                                                      &createError);
    });
    // Two separate failures are told apart here: asUser means the block could not run as the user
    // or raised, while an unset temporary below means that it ran but made no directory.
    if (asUser)
        return asUser;
    if (!temporary) {
        return _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain,
                                  kZEErrorStagingDirectoryFailed, &createError, nullptr,
                                  "Failed to create temporary staging dir: %@", createError);
    }
    // Called on the spot, so that each return inside it lands in failure and still reaches the
    // clean-up below. A plain return from the method here would leave the temporary directory
    // behind.
    std::optional<Error> failure = [&]() -> std::optional<Error> {
        Error checkError;
        if (!env_.files.itemExistsAtURL(item, &checkError)) {
            const platform::Dictionary details = ZELegacyDetails("PackageInspectionFailed");
            return _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain,
                                      kZEErrorPackageInspectionFailed, &checkError, &details,
                                      "Could not access item to be installed at %s", item.path());
        }
        *destination = temporary.URLByAppendingPathComponent(item.lastPathComponent());
        Error moveError;
        // The item keeps its last path component: /x/App moved into a temporary directory /s/t
        // becomes /s/t/App.
        if (!env_.files.moveItemAtURL(item, *destination, &moveError)) {
            return _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain,
                                      kZEErrorStagedItemMoveOrOwnFailed, &moveError, nullptr,
                                      "Failed to move %@ to %@ : %@", item.path(),
                                      destination->path(), moveError);
        }
        // Ownership is set at the new place, after the move. When it fails the item already lies
        // in the temporary directory, and nothing moves it back.
        Error ownError;
        if (!env_.files.standardizeOwnershipAtURL(*destination, config.uid(), config.gid(), false,
                                                  true, &ownError)) {
            return _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain,
                                      kZEErrorStagedItemMoveOrOwnFailed, &ownError, nullptr,
                                      "Failed to change owner of %@: %@", destination->path(),
                                      ownError);
        }
        return std::nullopt;
    }();
    // A failed removal is only logged, so the caller still gets the error that stopped the
    // staging.
    if (failure) {
        Error removeError;
        if (!env_.files.removeItemAtURL(temporary, &removeError))
            ZELog(kZELogLevelError, kFn, "Failed to delete temp staging directory at %@ : %@",
                  temporary.path(), removeError);
    }
    return failure;
}

} // namespace installhelper
