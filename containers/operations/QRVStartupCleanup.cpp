/*
 * Clears class roots of entries that are no valid containers, and installs a backup of system
 * containers into the live ones. The orphan pass works on one class root at a time and judges each
 * entry by its name and its metadata file. The install pass renames each backup directory to an
 * ".inprogress" name, then hands its entries one by one to _moveSystemContainerIntoPlace, which
 * replaces items in the live container and puts those it cannot place in a ".failed" directory.
 * Errors are logged, not returned, so one bad entry does not stop the others.
 */
#include "containers/operations/QRVStartupCleanup.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/migration/QRVMigrationCalls.h"
#include "containers/storage/QRVFileManager.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "containers/storage/QRVMetadata.h"
#include "containers/storage/QRVWhitelist.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/Uuid.h"

#include <cerrno>

namespace crated {

using platform::Error;
using platform::fs::FileURL;

namespace {

bool isMissing(const Error& error) {
    return error.domain() == platform::kPOSIXErrorDomain && error.code() == ENOENT;
}

// A UUID is a valid name in any class. Well-known identifiers count only for the two system
// classes, each against its own list; under any other class a name that is no UUID makes its entry
// an orphan.
bool nameIsValidForClass(const std::string& name, QRVContainerContentClass containerClass) {
    if (platform::Uuid::parse(name))
        return true;
    const QRVWhitelist& whitelist = QRVWhitelist::sharedWhitelist();
    if (containerClass == kQRVContainerClassDataSystem)
        return whitelist.systemContainerIdIsWellknown(name);
    if (containerClass == kQRVContainerClassSystemGroup)
        return whitelist.systemGroupContainerIdIsWellknown(name);
    return false;
}

void logOrphanForInternalBuild(const FileURL& entry) {
    QRVLog(kQRVLogLevelError, __func__,
           "***INTERNAL BUILD REQUEST: If you see this, file a Fennet in \"Hullkeeper | all\" "
           "with the following data:");
    QRVLog(kQRVLogLevelError, __func__,
           "\tSomeone is writing invalid data to a container, which has now been orphaned. Here "
           "are the invalid files:");
    QRVFileManager::defaultManager().printDirectoryStructureAtURL(entry);
    QRVLog(kQRVLogLevelError, __func__, "***END INTERNAL BUILD REQUEST");
}

// Renames the backup directory to its ".inprogress" name; false when nothing is to install.
bool takeBackup(const FileURL& backup, const char* renameFailure) {
    const QRVFileManager& files = QRVFileManager::defaultManager();
    // No backup under the plain name is not an error. It is also what a later run finds once the
    // rename below has been done, so a backup is taken up only once.
    if (!files.itemExistsAtURL(backup))
        return false;
    FileURL inProgress = FileURL::fileURLWithPath(backup.path() + ".inprogress", true);
    Error error;
    if (!files.removeItemAtURL(inProgress, &error))
        QRVLog(kQRVLogLevelError, __func__,
               "Failed to remove existing inprogress system containers: %@", error);
    if (!files.moveItemAtURL(backup, inProgress, &error)) {
        QRVLog(kQRVLogLevelError, __func__, renameFailure, error);
        return false;
    }
    return true;
}

// The failure text is a format string that takes the path first and the error second.
void installBackup(const FileURL& inProgress, QRVContainerContentClass containerClass,
                   const char* failure, QRVClientConnection& connection) {
    Error error;
    auto items = QRVFileManager::defaultManager().urlsForItemsInDirectoryAtURL(inProgress, &error);
    if (!items) {
        QRVLog(kQRVLogLevelError, __func__, failure, inProgress.path(), error);
        return;
    }
    for (const FileURL& item : *items)
        _moveSystemContainerIntoPlace(item, containerClass, connection);
}

} // namespace

void QRVCleanupOrphanedDataForUser(QRVClientConnection& connection, uint32_t userId,
                                   QRVContainerContentClass containerClass) {
    const QRVFileManager& files = QRVFileManager::defaultManager();
    FileURL root = QRVGlobalConfiguration::sharedInstance().containerDirectoryURLForUser(
        userId, containerClass, false);
    if (!root)
        return;
    Error error;
    auto entries = files.urlsForItemsInDirectoryAtURL(root, &error);
    if (!entries) {
        // A class root that does not exist passes in silence, while other errors are logged.
        // Either way nothing is swept.
        if (!isMissing(error))
            QRVLog(kQRVLogLevelError, __func__, "Failed to get items at %@ : %@", root.path(),
                   error);
        return;
    }
    const bool internal = QDGetBoolAnswer("InternalBuild");
    for (const FileURL& entry : *entries) {
        // An entry is an orphan through an invalid name, or through a valid name without a
        // metadata file. A UUID-named entry that has kQRVMetadataFileName is kept, the same entry
        // without it is logged and moved, and one with an invalid name goes without a look at its
        // metadata.
        if (nameIsValidForClass(entry.lastPathComponent(), containerClass)) {
            if (!files.itemDoesNotExistAtURL(
                    entry.URLByAppendingPathComponent(kQRVMetadataFileName)))
                continue;
            QRVLog(kQRVLogLevelError, __func__,
                   "Deleting orphaned data missing a metadata file at: %@", entry.path());
        }
        // Has to come before the move, because it prints the tree at the entry's present path.
        if (internal)
            logOrphanForInternalBuild(entry);
        connection._moveItemAtURLToDeathRow(entry, true, false, nullptr);
    }
}

void QRVMoveSystemContainersIntoPlace(QRVClientConnection& connection) {
    auto user = QRVGlobalConfiguration::sharedInstance().getPerUserConfigurationForCurrentMobileUser();
    if (!user)
        return;
    FileURL base = user->systemContainerBackupBaseDirectory();
    FileURL data = user->systemContainerBackupDirectory();
    FileURL shared = user->systemGroupContainerBackupDirectory();
    if (!base)
        return;
    // Both renames come before the first install and their results are kept apart, so a data
    // backup that is missing or cannot be renamed does not hold back the group backup.
    bool dataTaken = takeBackup(data, "Failed to move system containers to inprogress: %@");
    bool sharedTaken =
        takeBackup(shared, "Failed to move shared system containers to inprogress: %@");
    if (dataTaken) {
        QRVLog(kQRVLogLevelError, __func__, "Installing system containers");
        installBackup(FileURL::fileURLWithPath(data.path() + ".inprogress", true),
                      kQRVContainerClassDataSystem, "Couldn't find any system containers at %@: %@",
                      connection);
    }
    if (sharedTaken) {
        QRVLog(kQRVLogLevelError, __func__, "Installing system group containers");
        installBackup(FileURL::fileURLWithPath(shared.path() + ".inprogress", true),
                      kQRVContainerClassSystemGroup,
                      "Couldn't find any system shared containers at %@: %@", connection);
    }
    // The renamed backups keep their ".inprogress" names, so a start after this one does not
    // install them a second time.
    if (QDGetBoolAnswer("InternalBuild"))
        return; // kept for inspection
    Error error;
    if (!QRVFileManager::defaultManager().removeItemAtURL(base, &error))
        QRVLog(kQRVLogLevelError, __func__, "Failed to remove system container base dir %@: %@",
               base.path(), error);
}

// Restores one container: finds or creates the live one, replaces its items, then has the default
// structure rebuilt. The directory's name serves as the identifier, so backedUp must be the
// container's own directory in the backup.
void _moveSystemContainerIntoPlace(const FileURL& backedUp, QRVContainerContentClass containerClass,
                                   QRVClientConnection& connection) {
    const std::string identifier = backedUp.lastPathComponent();
    FileURL parent = backedUp.URLByDeletingLastPathComponent();
    // For /b/data.inprogress/abc the parent is /b/data.inprogress and aside becomes
    // /b/data.inprogress.failed/abc, beside the backup and separate for each identifier.
    FileURL aside = FileURL::fileURLWithPath(parent.path() + ".failed", true)
                        .URLByAppendingPathComponent(identifier, true);
    uint64_t code = kQRVErrorCodeSuccess;
    auto live = connection.createOrLookupContainerForUser(
        kQRVSystemContainerUserId, platform::Value(identifier), true, containerClass, false, true,
        &code);
    // Both are tested because live is dereferenced below, and a success code alone does not prove
    // that it is set. No item has been moved yet.
    if (code != kQRVErrorCodeSuccess || !live) {
        QRVLog(kQRVLogLevelError, __func__, "Failed to create system container %@: %llu",
               identifier, static_cast<unsigned long long>(code));
        return;
    }
    QRVLog(kQRVLogLevelError, __func__, "Restoring container for %@ at %@ to %@", identifier,
           backedUp.path(), live->url().path());
    const QRVFileManager& files = QRVFileManager::defaultManager();
    Error error;
    auto items = files.urlsForItemsInDirectoryAtURL(backedUp, &error);
    if (!items) {
        QRVLog(kQRVLogLevelError, __func__,
               "Failed to enumerate contents of restored system container %@ at %@: %@",
               identifier, backedUp.path(), error);
        return;
    }
    // Replacement goes by top-level item and is no merge: a backed-up "Library" takes the place of
    // the whole live "Library", while a live item without a namesake in the backup stays.
    for (const FileURL& item : *items) {
        std::string name = item.lastPathComponent();
        FileURL destination = live->url().URLByAppendingPathComponent(name);
        Error stepError;
        if (!files.removeItemAtURL(destination, &stepError)) {
            QRVLog(kQRVLogLevelError, __func__, "Failed to remove destination %@:%@: %@",
                   identifier, destination.path(), stepError);
            _moveFailedPathAside(item, aside, name);
        } else if (!files.moveItemAtURL(item, destination, &stepError)) {
            QRVLog(kQRVLogLevelError, __func__,
                   "Failed to move file in restored system container %@:%@ to destination %@: %@",
                   identifier, item.path(), destination.path(), stepError);
            _moveFailedPathAside(item, aside, name);
        }
    }
    // Runs even after failed items, since the loop may have removed or replaced parts of the live
    // container's default structure.
    code = QRVRecreateDefaultStructure(connection, live->uid(), live->uuid(), identifier,
                                       containerClass);
    if (code != kQRVErrorCodeSuccess)
        QRVLog(kQRVLogLevelError, __func__, "Error processing restored system container %@: %llu",
               identifier, static_cast<unsigned long long>(code));
}

void _moveFailedPathAside(const FileURL& item, const FileURL& asideDirectory,
                          const std::string& name) {
    const QRVFileManager& files = QRVFileManager::defaultManager();
    Error error;
    // This runs once per failed item, so an earlier one may have made the directory already. Even
    // when the creation reports an error the move is still tried, and it logs its own failure.
    if (!files.createDirectoryAtURL(asideDirectory, true, 0777, &error))
        QRVLog(kQRVLogLevelError, __func__, "Failed to create %@: %@", asideDirectory.path(),
               error);
    FileURL target = asideDirectory.URLByAppendingPathComponent(name);
    if (!files.moveItemAtURL(item, target, &error))
        QRVLog(kQRVLogLevelError, __func__, "Failed to move %@ to %@: %@", item.path(),
               target.path(), error);
}

} // namespace crated
