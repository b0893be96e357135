// The start-up passes main runs on the shared connection, before the request service. None
// fails the start: each failure is logged and the pass goes on.
#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVEnvironment.h"
#include "containers/front/QRVLog.h"
#include "containers/migration/QRVContainerMigrator.h"
#include "containers/migration/QRVMigrationCalls.h"
#include "containers/migration/QRVMigrationStatus.h"
#include "containers/operations/QRVGroupManager.h"
#include "containers/operations/QRVReplace.h"
#include "containers/operations/QRVStartupCleanup.h"
#include "containers/protection/QRVDataProtectionManager.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>

namespace crated {

using platform::Error;

namespace {

// The two lists share no class and together hold 1 to 13 once each, so a class is swept in just
// one of the two loops of rebootContainerManagerCleanup. A new class has to join one of them, or
// these loops pass it by.
constexpr QRVContainerContentClass kPerUserSweepOrder[] = {2, 4, 6, 7, 9, 10, 11};
constexpr QRVContainerContentClass kSharedSweepOrder[] = {1, 3, 5, 8, 12, 13};

bool deviceIsMultiUser() {
    uint32_t flags = 0;
    // The flags are looked at only when the call returned 0. A failed query counts as a
    // single-user device, and the group reconcile is then skipped.
    return platform::simkernel::hostGetMultiuserConfigFlags(&flags) == 0 &&
           (flags & platform::simkernel::kMultiuserModeFlag) != 0;
}

// Every entry of a staging directory goes to death row; a missing directory is normal.
void stageLeftoversToDeathRow(QRVClientConnection& connection, const FileURL& staging,
                              const char* failure) {
    Error error;
    auto entries = QRVFileManager::defaultManager().urlsForItemsInDirectoryAtURL(staging, &error);
    if (!entries) {
        if (!(error.domain() == platform::kPOSIXErrorDomain && error.code() == ENOENT))
            QRVLog(kQRVLogLevelError, __func__, failure, staging.path(), error);
        return;
    }
    for (const FileURL& entry : *entries)
        connection._moveItemAtURLToDeathRow(entry, true, false, nullptr);
}

// Takes the directory itself in one move, where stageLeftoversToDeathRow moves the entries and
// leaves the directory standing.
void moveTransientToDeathRow(QRVClientConnection& connection, const FileURL& url,
                             const char* failure) {
    Error error;
    if (!connection._moveItemAtURLToDeathRow(url, true, false, &error))
        QRVLog(kQRVLogLevelError, __func__, failure, url.path(), error);
}

} // namespace

void QRVClientConnection::rebootContainerManagerSetup() {
    auto status = QRVMigrationStatus::initForSystemMigration();
    if (status && status->isBuildUpgrade()) {
        QRVRegenerateAllSystemContainerPaths();
        Error error;
        if (!QRVContainerMigrator::sharedInstance().performSynchronousBuildUpgradeMigration(
                *status, &error))
            QRVLog(kQRVLogLevelError, __func__, "Failed to perform build upgrade migration : %@",
                   error);
        // Written after the migration has run, and also when it failed, as a failure above is
        // logged and does not leave the block.
        status->writeCurrentBuildInfoToDisk();
    }
    // Stands outside the upgrade branch, so a waiting backup is installed also on a start without
    // a build change or without a migration status.
    QRVMoveSystemContainersIntoPlace(*this);
    if (deviceIsMultiUser())
        QRVGroupManager::defaultManager().reconcileGroupContainersOfType(QRVGroupManager::kAppGroups);
}

void QRVClientConnection::containerManagerSetup(const QRVEnvironment& env) {
    // Each step has an Error of its own, and a failure in the first does not keep the second from
    // running.
    if (Error error; !QRVReplace::_recoverFromReplaceOperationsWithError(*this, &error))
        QRVLog(kQRVLogLevelError, __func__, "Failed recovering from replace operations: %@", error);
    if (Error error; !env.dataProtection.restartPendingDataProtectionOperationsWithError(&error))
        QRVLog(kQRVLogLevelError, __func__,
               "Failed restarting pending data protection operations: %@", error);
}

void QRVClientConnection::rebootContainerManagerCleanup() {
    auto& configuration = QRVGlobalConfiguration::sharedInstance();
    moveTransientToDeathRow(*this, configuration.transientDirectory(),
                            "Failed to delete shared transient URL %@ : %@");
    moveTransientToDeathRow(*this, configuration.transientBundleDirectory(),
                            "Failed to delete shared transient bundle URL %@ : %@");
    auto mobile = configuration.getPerUserConfigurationForCurrentMobileUser();
    // Without a current mobile user, or without that user's base directory, the per-user work is
    // left out, but the shared sweep below still runs.
    if (mobile && mobile->existsUserBaseDirectory()) {
        moveTransientToDeathRow(*this, mobile->transientDirectory(),
                                "Failed to delete per-user transient URL %@ : %@");
        for (QRVContainerContentClass containerClass : kPerUserSweepOrder)
            QRVCleanupOrphanedDataForUser(*this, mobile->userId(), containerClass);
    }
    // The class decides whose root is swept: bundle classes go under kQRVInstallerUserId, the rest
    // under kQRVSystemContainerUserId.
    for (QRVContainerContentClass containerClass : kSharedSweepOrder)
        QRVCleanupOrphanedDataForUser(*this,
                                      QRVIsBundleClass(containerClass) ? kQRVInstallerUserId
                                                                       : kQRVSystemContainerUserId,
                                      containerClass);
}

void QRVClientConnection::containerManagerCleanup() {
    auto& configuration = QRVGlobalConfiguration::sharedInstance();
    stageLeftoversToDeathRow(*this, configuration.stagingDirectory(),
                             "Failed to get items at global staging URL: %@ : %@");
    stageLeftoversToDeathRow(
        *this, configuration.stagingDirectoryURLForUser(configuration.currentMobileUserId()),
        "Failed to get items at per-user staging URL: %@ : %@");
    // Comes last so that the leftovers just moved to death row are there when the deletion is
    // asked for; the moves above start none themselves. No completion is passed, so this pass does
    // not learn the outcome.
    deleteContainersOnDeathRowWithCompletion(nullptr);
}

} // namespace crated
