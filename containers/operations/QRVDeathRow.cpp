// Death row and the directory helpers of new containers: operations of QRVClientConnection.
#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/front/QRVQueues.h"
#include "containers/front/QRVTransaction.h"
#include "containers/operations/QRVContainerSubdirectories.h"
#include "containers/storage/QRVDirectoryHandle.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "containers/storage/QRVSystemContainerACLs.h"
#include "platform/foundation/DevicePath.h"

#include <cerrno>

namespace crated {

using platform::Error;

namespace {

// The owner may write, everyone else may only read and enter. makeSubDirectories replaces this
// mode for system classes.
constexpr uint32_t kQRVDirectoryMode = 0755;
constexpr int32_t kQRVTopLevelProtectionClass = 0;

// Lets the removal and move helpers treat an item that has already vanished as dealt with.
bool isMissingItem(const Error& error) {
    return error.domain() == platform::kPOSIXErrorDomain && error.code() == ENOENT;
}

// One pass over death row; the code of the last failure, else 1.
uint64_t emptyDeathRow(QRVClientConnection& connection) {
    // Passes belong on this one queue; deleteContainersOnDeathRowWithCompletion is the way to get
    // there from elsewhere.
    platform::dispatch::assertOnQueue(QRVDeathRowQueue());
    const FileURL deathRow = QRVGlobalConfiguration::sharedInstance().deathrowDirectory();
    Error listing;
    auto entries =
        QRVFileManager::defaultManager().urlsForItemsInDirectoryAtURL(deathRow, &listing);
    if (!entries) {
        // No death row directory means that nothing is waiting for deletion, which counts as
        // success.
        if (isMissingItem(listing))
            return kQRVErrorCodeSuccess;
        return QRVErrorCodeOf(
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorDeleteFailed, &listing, nullptr, 1,
                           "Failed to list death row at %@: %@", deathRow.path(), listing));
    }
    uint64_t code = kQRVErrorCodeSuccess;
    // A failed entry does not stop the pass. If the first and third of three entries fail, the
    // second is still removed and the code returned is the third's.
    for (const FileURL& entry : *entries) {
        Error removal;
        if (connection._removeItemOrMoveToTempAtURL(entry, &removal))
            continue;
        code = QRVErrorCodeOf(QRVCreateError(QRV_SITE, kQRVErrorDomain,
                                             kQRVErrorDeathRowDestroyFailed, &removal, nullptr, 1,
                                             "Failed to destroy item at: %@", entry.path()));
    }
    return code;
}

} // namespace

// Returns at once; the pass runs later on the death row queue, and so does the completion. The
// completion may be null, as it is when moveIntoDeathRow starts a pass.
void QRVClientConnection::deleteContainersOnDeathRowWithCompletion(DeathRowCompletion completion) {
    // The shared connection outlives every pass; a request's own one is kept by the block.
    QRVDispatchAsyncInTransaction(QRVDeathRowQueue(), [completion = std::move(completion)] {
        const uint64_t code = emptyDeathRow(*sharedClientConnection());
        if (completion)
            completion(code);
    });
}

// The variant for an item known by its URL: the move goes by path at both ends and ignores the
// open handle that moveIntoDeathRow offers.
bool QRVClientConnection::_moveItemAtURLToDeathRow(const FileURL& url, bool isDir,
                                                   bool startDeletionThread, Error* error) {
    return moveIntoDeathRow(
        url.path(), url.lastPathComponent(), isDir, startDeletionThread,
        [&](const QRVDirectoryHandle&, const FileURL& destination, Error* step) {
            return QRVFileManager::defaultManager().moveItemAtURL(url, destination, step);
        },
        error);
}

// The variant for an item inside a directory held open. Source and destination are both named
// relative to open handles, so a path changed in the meantime cannot lead the move to another
// item.
bool QRVClientConnection::moveChildToDeathRow(const QRVDirectoryHandle& parent,
                                              const std::string& name, bool isDir,
                                              bool startDeletionThread, Error* error) {
    return moveIntoDeathRow(
        parent.path() + "/" + name, name, isDir, startDeletionThread,
        [&](const QRVDirectoryHandle& unique, const FileURL&, Error* step) {
            return parent.moveChild(name, unique, name, step);
        },
        error);
}

// The part both variants share: makes and opens a fresh directory inside death row, runs the given
// move into it, and starts a deletion pass if asked. The fresh directory keeps items of equal name
// apart, for instance a container with a fixed live name that is thrown away twice.
bool QRVClientConnection::moveIntoDeathRow(const std::string& item, const std::string& name,
                                           bool isDir, bool startDeletionThread,
                                           const DeathRowMove& move, Error* error) {
    Error step;
    const FileURL unique = QRVFileManager::defaultManager().createTemporaryDirectoryInDirectoryURL(
        QRVGlobalConfiguration::sharedInstance().deathrowDirectory(), &step);
    std::optional<QRVDirectoryHandle> held;
    if (!unique.isNull())
        held = QRVDirectoryHandle::openFromRoot(unique, &step);
    // Covers both a directory that could not be created and one that could not be opened; step
    // holds the error of whichever failed.
    if (!held) {
        platform::setError(error, QRVCreateError(QRV_SITE, kQRVErrorDomain,
                                                 kQRVErrorDeathRowMoveFailed, &step, nullptr, 1,
                                                 "Failed to create unique directory at: %@", item));
        return false;
    }
    const FileURL destination = unique.URLByAppendingPathComponent(name, isDir);
    if (move(*held, destination, &step)) {
        // The caller does not wait for the deletion. The item has left its old place, and that is
        // all that true promises.
        if (startDeletionThread)
            deleteContainersOnDeathRowWithCompletion(nullptr);
        return true;
    }
    // An item that no longer exists needs no move, so this is success. No pass is started, and the
    // empty directory made above stays for a later one.
    if (isMissingItem(step))
        return true;
    platform::setError(error, QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorDeathRowMoveFailed,
                                             &step, nullptr, 1, "Failed to move item at: %@ to: %@",
                                             item, destination.path()));
    return false;
}

// Tries to delete the item and, failing that, moves it out to the temporary directory, so that an
// item that cannot be deleted does not stay in death row.
bool QRVClientConnection::_removeItemOrMoveToTempAtURL(const FileURL& url, Error* error) {
    const QRVFileManager& files = QRVFileManager::defaultManager();
    Error step;
    if (files.removeItemAtURL(url, &step) || isMissingItem(step))
        return true;
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__,
           "Couldn't remove, so moving item to /tmp: %@ : %@", url.path(), step);
    const FileURL temp = FileURL::fileURLWithPath(platform::DevicePath("/tmp"), true);
    // step is reused, so an error returned from here describes the failed move; the reason the
    // removal failed appears only in the log line above.
    if (files.moveItemAtURL(url, temp.URLByAppendingPathComponent(url.lastPathComponent()), &step))
        return true;
    platform::setError(error, QRVCreateError(QRV_SITE, kQRVErrorDomain,
                                             kQRVErrorCannotRemoveOrMoveAside, &step, nullptr, 1,
                                             "Failed to move dir: %@ to: %@", url.path(), "/tmp"));
    return false;
}

// Picks the owner by class: bundles belong to the installer, system containers keep the owner they
// are created with, and all others belong to the user passed in.
std::optional<QRVDirectoryHandle> QRVClientConnection::_createTopLevelContainerDirectory(
    const FileURL& url, QRVContainerContentClass containerClass, uint32_t owner,
    const QRVDirectoryHandle* stagingRoot, Error* error) {
    uint32_t directoryOwner = owner;
    if (QRVIsBundleClass(containerClass))
        directoryOwner = kQRVInstallerUserId;
    else if (QRVIsSystemClass(containerClass))
        directoryOwner = kQRVUnchangedOwner;
    const QRVFileManager& files = QRVFileManager::defaultManager();
    // Given an open staging directory, the new one is made inside it; otherwise it is made by
    // path.
    if (stagingRoot)
        return files.makeDirectoryInDirectory(*stagingRoot, url, kQRVDirectoryMode, directoryOwner,
                                              kQRVTopLevelProtectionClass, error);
    return files.makeDirectoryAtURL(url, true, kQRVDirectoryMode, directoryOwner,
                                    kQRVTopLevelProtectionClass, error);
}

// The class's subdirectory names; none, with the error, for a class that has no list.
static std::optional<std::vector<std::string>>
subdirectoryNames(QRVContainerContentClass containerClass, Error* error) {
    // Preset as the list function expects, then overwritten by it for a class that has no row.
    uint64_t listCode = kQRVErrorCodeSuccess;
    auto names = container_subdirectories_for_class(containerClass, &listCode);
    if (!names)
        platform::setError(error, QRVCreateError(QRV_SITE, kQRVErrorDomain, int64_t(listCode),
                                                 nullptr, nullptr, 1,
                                                 "Failed to get subdirectory names for %llu : %llu",
                                                 containerClass, listCode));
    return names;
}

// The entry point for a container known only by URL: it opens the directory and passes the handle
// to makeSubDirectories. The class is checked first, so an unknown class is reported as such even
// if the container cannot be opened.
bool QRVClientConnection::_createSubDirectories(const FileURL& containerURL, uint32_t userId,
                                                QRVContainerContentClass containerClass,
                                                Error* error) {
    if (!subdirectoryNames(containerClass, error))
        return false;
    Error step;
    const std::optional<QRVDirectoryHandle> container =
        QRVDirectoryHandle::openFromRoot(containerURL, &step);
    if (container)
        return makeSubDirectories(*container, containerURL, userId, containerClass, error);
    platform::setError(error, QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorSubdirectoryFailed,
                                             &step, nullptr, 1, "Failed to open container at %@",
                                             containerURL.path()));
    return false;
}

// Stops at the first subdirectory that fails and leaves the earlier ones in place, so the caller
// must clear up; for a new container makeContainer does so. A class with an empty list succeeds
// without making anything.
bool QRVClientConnection::makeSubDirectories(const QRVDirectoryHandle& container,
                                             const FileURL& containerURL, uint32_t userId,
                                             QRVContainerContentClass containerClass,
                                             Error* error) {
    const auto names = subdirectoryNames(containerClass, error);
    if (!names)
        return false;
    uint32_t mode = kQRVDirectoryMode;
    uint32_t owner = userId;
    if (QRVIsBundleClass(containerClass)) {
        owner = kQRVInstallerUserId;
    } else if (QRVIsSystemClass(containerClass)) {
        // System classes do not use the user's id here: their subdirectories start with no
        // permission bits and are given to the nobody account.
        mode = 0;
        owner = kQRVNobodyId;
    }
    Error step;
    for (const std::string& name : *names) {
        if (_createDefaultDirectory(container, name, mode, owner, &step))
            continue;
        platform::setError(error,
                           QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorSubdirectoryFailed,
                                          &step, nullptr, 1, "Failed to create sub-dir at %@%@",
                                          containerURL.path() + "/", name));
        return false;
    }
    return true;
}

// The container is its owner's to change: each component is made and opened from the one
// above it, so a link planted anywhere on the way is refused rather than followed.
bool QRVClientConnection::_createDefaultDirectory(const QRVDirectoryHandle& container,
                                                  const std::string& relative, uint32_t mode,
                                                  uint32_t owner, Error* error) {
    // Creation decides the result: if it fails, error is already filled in by makePath, whereas
    // the change of owner below cannot turn success into failure.
    const std::optional<QRVDirectoryHandle> made = container.makePath(relative, mode, error);
    if (!made)
        return false;
    // kQRVUnchangedOwner is a marker for leaving the owner alone, so it must not be passed on as
    // an id.
    if (owner != kQRVUnchangedOwner)
        (void)made->setOwner(owner, owner, nullptr); // an owner that cannot be set is not fatal
    return true;
}

} // namespace crated
