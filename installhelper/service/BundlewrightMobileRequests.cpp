/*
 * Serves the three requests whose work must run with the mobile user's rights instead of the
 * superuser's. Each one hands its work to _asMobileUser, which finds the user id, runs the work
 * through _asUser and merges the two possible errors into one. Paths are converted before that
 * step, on the request's own thread. The work hands results back through variables captured by
 * reference, which are read only after the step has ended.
 */
#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/service/Bundlewright.h"
#include "installhelper/service/ZEDialkitAppSnapshot.h"
#include "installhelper/service/ZEHExceptionGuard.h"
#include "installhelper/service/ZESafeHarborManager.h"
#include "installhelper/service/ZESystemAppDataContainerMigrator.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/users/UserDatabase.h"

#include <mutex>

namespace installhelper {

using platform::Error;

// The first caller does the lookup and any concurrent caller waits for it in call_once. The
// outcome is kept either way: after a failed lookup, later calls return none without asking again,
// until the process ends.
std::optional<uint32_t> getCurrentMobileUserId() {
    static std::once_flag once;
    static std::optional<uint32_t> uid;
    std::call_once(once, [] {
        // A "mobile" that is the superuser is no user to step down to.
        if (auto mobile = platform::users::getpwnam("mobile"); mobile && mobile->uid != 0)
            uid = uint32_t(mobile->uid);
        else
            ZELog(kZELogLevelError, "getCurrentMobileUserId", "Failed to get mobile uid. This is bad");
    });
    return uid;
}

// The function name is the request's own, so that an error raised here is logged under the request
// that asked for the work.
std::optional<Error>
Bundlewright::_asMobileUser(const char* function, const std::function<std::optional<Error>()>& work) const {
    const auto uid = getCurrentMobileUserId();
    // Never the superuser in the mobile user's place: nothing runs.
    if (!uid)
        return _CreateAndLogError(function, __LINE__, ZEInstallerErrorDomain, kZEErrorRunAsUserFailed, nullptr,
                                  nullptr, "No mobile user to run as");
    // Written on the other thread and read here without a lock, which holds because _asUser
    // returns only after the block is over.
    std::optional<Error> workError;
    auto stepError = _asUser(*uid, [&] { workError = work(); });
    // The work's own error wins, as it says more. If the work returned none, the step's result
    // stands: none after a clean run, 108 when the thread could not take on the user, 4 when the
    // work raised and so never set workError.
    return workError ? workError : stepError;
}

void Bundlewright::migrateSystemAppDataWithCompletion(ErrorReply completion) {
    static constexpr const char* kFn = "-[Bundlewright migrateSystemAppDataWithCompletion:]";
    ZEHRunGuarded(
        kFn, env_.configuration.isInternalImageType(),
        [&] {
            completion(_asMobileUser(kFn, [&]() -> std::optional<Error> {
                // Made inside the block, so that whatever the migrator does from its constructor
                // on happens as the mobile user.
                ZESystemAppDataContainerMigrator migrator(env_.files, env_.configuration);
                Error error;
                if (migrator.performMigrationWithError(&error))
                    return std::nullopt;
                // Wraps the migrator's error in an installer-domain one. The other two requests in
                // this group return the error they were given.
                return _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorServiceMigrationFailed,
                                          &error, nullptr,
                                          "Failed to migrate data from old system app containers into container "
                                          "manager: %@",
                                          error);
            }));
        },
        [&](const Error& e) { completion(e); });
}

void Bundlewright::createSafeHarborWithIdentifier(const std::string& identifier, int32_t containerType,
                                                  const std::string& from, ErrorReply completion) {
    static constexpr const char* kFn =
        "-[Bundlewright createSafeHarborWithIdentifier:containerType:andMigrateDataFrom:completion:]";
    ZEHRunGuarded(
        kFn, env_.configuration.isInternalImageType(),
        [&] {
            // Converted before the step to the mobile user: a path with a NUL raises here, in the
            // guarded body, and no work is started for it.
            const FileURL source = ZEHFileURLFromPath(from);
            completion(_asMobileUser(kFn, [&]() -> std::optional<Error> {
                Error error;
                if (ZESafeHarborManager::defaultManager().fromZEH_createSafeHarborWithIdentifier(
                        identifier, containerType, source, &error))
                    return std::nullopt;
                ZELog(kZELogLevelError, kFn, "Register Safe Harbor failed: %@", error);
                // Passed back unwrapped, so the caller sees the manager's own domain and code.
                return error;
            }));
        },
        [&](const Error& e) { completion(e); });
}

// Replies with either a dictionary or an error, never with both.
void Bundlewright::createAppSnapshotWithBundleID(const std::string& bundleID, const std::string& to,
                                                 bool onlyV1AppIfPresent, bool placeholderOnly,
                                                 SnapshotReply completion) {
    static constexpr const char* kFn = "-[Bundlewright createAppSnapshotWithBundleID:snapshotToURL:"
                                       "onlyV1AppIfPresent:placeholderOnly:completion:]";
    ZEHRunGuarded(
        kFn, env_.configuration.isInternalImageType(),
        [&] {
            const FileURL destination = ZEHFileURLFromPath(to);
            ZELog(kZELogLevelNotice, kFn, "Snapshot requested for %@ to %@. V1: %d, placeholder: %d", bundleID,
                  destination.path(), int(onlyV1AppIfPresent), int(placeholderOnly));
            // Declared outside the block because the block can return only an error; the
            // dictionary has to leave it by this variable.
            std::optional<platform::Dictionary> result;
            auto error = _asMobileUser(kFn, [&]() -> std::optional<Error> {
                ZEDialkitAppSnapshot snapshot(env_.files, bundleID, destination, onlyV1AppIfPresent,
                                              placeholderOnly);
                // Declared apart from the outer error, and returned only when
                // createSnapshotWithError reports false.
                Error failure;
                if (!snapshot.createSnapshotWithError(&failure))
                    return failure;
                // Taken only after the snapshot succeeded, so a failed one leaves result empty.
                result = snapshot.resultDict();
                return std::nullopt;
            });
            // The error decides. Should the step report one although the work had filled result,
            // the dictionary is dropped and the error alone is sent.
            completion(error ? std::nullopt : std::move(result), error);
        },
        [&](const Error& e) { completion(std::nullopt, e); });
}

} // namespace installhelper
