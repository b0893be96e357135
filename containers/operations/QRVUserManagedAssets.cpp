/*
 * Hands out the path of an app data container's user managed assets directory, making the
 * directory on request, and deletes single assets inside it. Both public methods check argument
 * types, turn exceptions into errors, and look up the container's record before its write lock is
 * taken by UUID. The record ties the two together: creation stores the directory's name in it and
 * in the metadata file, and deletion works from that stored name and is refused while there is
 * none. A deleted asset is moved to death row, not unlinked in place.
 */
#include "containers/operations/QRVUserManagedAssets.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "containers/front/QRVLocks.h"
#include "containers/service/QRVCommandHandlers.h"
#include "containers/service/QRVReplyContext.h"
#include "containers/storage/QRVContainerCache.h"
#include "containers/storage/QRVDirectoryHandle.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "containers/storage/QRVPathConfinement.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crated {

using platform::Error;
using platform::Value;

namespace {

constexpr uint32_t kQRVUserManagedAssetsDirMode = 0755;
constexpr const char* kQRVLibraryName = "Library";

using Record = QRVClientConnection::Record;

// Serves both the path and the delete calls. It fills *error only when no record comes back, and
// keeps the cache's own error as the cause.
Record appDataContainer(uint32_t userId, const std::string& identifier, Error* error) {
    Error lookup;
    Record record = QRVContainerCache::sharedInstance().containerForUser(
        userId, kQRVContainerClassDataApplication, identifier, false, &lookup);
    if (!record)
        *error = QRVCreateError(
            QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, &lookup, nullptr, 1,
            "Failed to create app data container for user managed assets path for %@: %@",
            identifier, lookup);
    return record;
}

FileURL libraryOf(const Record& record) {
    return FileURL::fileURLWithPath(record->url().path(), true)
        .URLByAppendingPathComponent(kQRVLibraryName, true);
}

// The container is its owner's to change, so its library is opened from the container without
// following a link, and the new directory is made, chmodded and chowned through descriptors.
std::optional<std::string> makeOpenAssetsDirectory(const Record& record, Error* step) {
    const std::optional<QRVDirectoryHandle> container =
        QRVDirectoryHandle::openFromRoot(FileURL::fileURLWithPath(record->url().path(), true),
                                         step);
    std::optional<QRVDirectoryHandle> library;
    // Each step runs only if the one before it succeeded, so step holds the first failure and the
    // code further down needs to test only made.
    if (container)
        library = container->openPath(kQRVLibraryName, step);
    std::string name;
    std::optional<QRVDirectoryHandle> made;
    if (library)
        made = library->makeUniqueChild(kQRVUserManagedAssetsDirPrefix, &name, step);
    // The container's uid serves as both owner and group. The chain stops at the first failure, so
    // the name is returned only for a directory with the right mode and owner.
    if (!made || !made->setMode(kQRVUserManagedAssetsDirMode, step) ||
        !made->setOwner(record->uid(), record->uid(), step))
        return std::nullopt;
    return name;
}

// A new directory, recorded in the metadata file and the cache.
std::optional<std::string> makeAssetsDirectory(const Record& record, Error* error) {
    const FileURL library = libraryOf(record);
    Error step;
    const std::optional<std::string> madeName = makeOpenAssetsDirectory(record, &step);
    if (!madeName) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorSubdirectoryFailed, &step,
                                nullptr, 1, "Failed to create user managed assets dir at %@: %@",
                                library.path(), step);
        return std::nullopt;
    }
    const FileURL made = library.URLByAppendingPathComponent(*madeName, true);
    // Kept for the rollback below. The new name has to be in the record before the write, because
    // it is the record that writes itself to disk.
    std::optional<std::string> previous = record->userManagedAssetsDirName();
    record->setUserManagedAssetsDirName(made.lastPathComponent());
    if (!record->writeMetadataToDiskWithError(error)) {
        // The file keeps the old name, so the record does too.
        record->setUserManagedAssetsDirName(std::move(previous));
        return std::nullopt;
    }
    // The cache comes after the file, so a failed write ends the call before the container is
    // added again under its new name.
    if (!QRVContainerCache::sharedInstance().addContainerMetadata(
            record, record->uid(), record->url(), record->transient(), false, &step)) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorCacheAddFailed, &step, nullptr,
                                1, "Failed to add to cache: %@, url: %@, transient: %d",
                                Value(record->metadataDictionary()), record->url().path(),
                                int(record->transient()));
        return std::nullopt;
    }
    return made.lastPathComponent();
}

std::optional<std::string> assetsPath(const QRVClientConnection& client, uint32_t userId,
                                      const std::string& identifier, bool isRelative,
                                      bool createIfNecessary, bool* existed, Error* error) {
    // An entitled client may name any container, others only the one with their own identifier. A
    // client without a bundle identifier matches no string and is refused too.
    if (!client.entitled() && client.clientBundleIdentifier() != identifier) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArgument, nullptr, nullptr, 1,
                           "%@ trying to retrieve path for identifier: %@ without entitlement",
                           client.clientBundleIdentifier(), identifier);
        return std::nullopt;
    }
    Record record = appDataContainer(userId, identifier, error);
    if (!record)
        return std::nullopt;
    if (record->url().isNull()) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr,
                                nullptr, 1, "No URL in container metadata object: %@",
                                Value(record->metadataDictionary()));
        return std::nullopt;
    }
    // The test for the directory and its creation happen under one write lock, so no other holder
    // of the lock can act between them. It is taken for plain queries as well.
    QRVIdentifierLock lock(record->uuid().string(), QRVLockMode::Write);
    std::optional<std::string> name = record->userManagedAssetsDirName();
    // A recorded name is not enough, the directory must also be there. If it is, *existed becomes
    // true. If the name is unset or its directory is gone, the call fails when createIfNecessary
    // is false; otherwise a directory is made, its name replaces the old one, and *existed is left
    // alone.
    if (name && !QRVFileManager::defaultManager().itemDoesNotExistAtURL(
                    libraryOf(record).URLByAppendingPathComponent(*name, true))) {
        *existed = true;
    } else if (!createIfNecessary) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNoUserManagedAssetsPath, nullptr,
                           nullptr, 0, "User managed path for %u:%@ Not Found", userId, identifier);
        return std::nullopt;
    } else if (!(name = makeAssetsDirectory(record, error))) {
        return std::nullopt;
    }
    // For a directory named X the relative form is "Library/X"; the absolute form has the
    // container's path in front.
    if (isRelative)
        return std::string(kQRVLibraryName) + "/" + *name;
    return libraryOf(record).URLByAppendingPathComponent(*name, true).path();
}

// The deletion with the container's lock held: both real paths resolved, the target kept
// inside the assets directory (and never the directory itself), then removed.
bool deleteInAssets(const Record& record, const std::string& relativePath, Error* error) {
    const FileURL directory =
        libraryOf(record).URLByAppendingPathComponent(*record->userManagedAssetsDirName(), true);
    const FileURL target = directory.URLByAppendingPathComponent(relativePath);
    // The tests below need resolved paths: a raw path like assets/../x begins with the assets
    // directory's path and yet leads out of it.
    const FileURL realDirectory = QRVPathConfinement::_realPathForURL(directory, false);
    const FileURL realTarget = QRVPathConfinement::_realPathForURL(target, false);
    if (realDirectory.isNull() || realTarget.isNull()) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidPath, nullptr, nullptr,
                                1, "Unable to get realpath for resource %@", target.path());
        return false;
    }
    // A relative path such as "." leads back to the assets directory itself. The prefix test below
    // would refuse it as well, but with a less fitting message.
    if (realTarget == realDirectory) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidPath, nullptr, nullptr,
                                1, "Illegal attempt to delete user managed assets directory at %@",
                                target.path());
        return false;
    }
    Error step;
    std::optional<QRVConfinedItem> item;
    // The added "/" matters: with the directory /c/assets, the sibling /c/assets2/f begins with
    // the same characters and would pass without it. A path that fails the test leaves item empty
    // and shares the error of a failed open.
    if (realTarget.path().starts_with(realDirectory.path() + "/"))
        item = QRVConfinedItem::open(realDirectory, realTarget, &step);
    if (!item) {
        *error = QRVCreateError(
            QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidPath, nullptr, nullptr, 1,
            "Illegal attempt to delete asset not residing in user managed assets directory %@",
            target.path());
        return false;
    }
    const QRVFileManager& files = QRVFileManager::defaultManager();
    // Each asset gets a fresh directory on death row, so two assets with the same name do not
    // collide there. Nothing here starts the deletion of what lies on death row.
    const FileURL unique = files.createTemporaryDirectoryInDirectoryURL(
        QRVGlobalConfiguration::sharedInstance().deathrowDirectory(), &step);
    if (unique && item->moveToURL(unique.URLByAppendingPathComponent(item->name()), &step))
        return true;
    // The move has failed, so the fresh directory is still empty, as rmdir requires. The result is
    // not looked at, because the error to report is the one already in step.
    if (unique)
        ::rmdir(unique.path().c_str());
    *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorDeathRowMoveFailed, &step, nullptr,
                            1, "Failed to remove asset at %@", target.path());
    return false;
}

bool deleteAsset(uint32_t userId, const std::string& identifier, const std::string& relativePath,
                 Error* error) {
    Record record = appDataContainer(userId, identifier, error);
    if (!record)
        return false;
    // Without a recorded name there is no directory to confine the path to. deleteInAssets
    // dereferences the name untested and relies on this check.
    if (record->url().isNull() || !record->userManagedAssetsDirName()) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr, nullptr,
                           1, "No userManagedAssetsDirName or URL in container metadata object: %@",
                           Value(record->metadataDictionary()));
        return false;
    }
    QRVIdentifierLock lock(record->uuid().string(), QRVLockMode::Write);
    return deleteInAssets(record, relativePath, error);
}

} // namespace

std::optional<std::string> QRVUserManagedAssets::userManagedAssetsPathForUser(
    const QRVClientConnection& client, uint32_t userId, const Value& identifier, bool isRelative,
    bool createIfNecessary, bool* existed, uint64_t* error) {
    bool found = false;
    Error made;
    std::optional<std::string> path;
    try {
        if (!identifier.isString()) {
            made = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr,
                                  nullptr, 1, "Can't act on invalid input: ID: %@", identifier);
        } else {
            path = assetsPath(client, userId, identifier.asString(), isRelative, createIfNecessary,
                              &found, &made);
        }
    } catch (...) {
        made = QRVErrorForCurrentException(QRV_SITE);
        path.reset();
    }
    // Written on failure too, as false, and true only along with a returned path. Callers that do
    // not care may pass null.
    if (existed)
        *existed = path && found;
    if (!path)
        QRVSetErrorCode(error, made);
    return path;
}

void QRVUserManagedAssets::deleteUserManagedAssetForUser(const QRVClientConnection& client,
                                                         uint32_t userId, const Value& identifier,
                                                         const Value& relativePath,
                                                         uint64_t* error) {
    (void)client;
    Error made;
    bool deleted = false;
    try {
        if (!identifier.isString() || !relativePath.isString()) {
            made = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr,
                                  nullptr, 1, "Can't act on invalid input: ID: %@, Path: %@",
                                  identifier, relativePath);
        } else {
            deleted = deleteAsset(userId, identifier.asString(), relativePath.asString(), &made);
        }
    } catch (...) {
        made = QRVErrorForCurrentException(QRV_SITE);
        deleted = false;
    }
    // The flag alone decides whether a code is stored, so whatever returns false from deleteAsset
    // must have filled made first.
    if (!deleted)
        QRVSetErrorCode(error, made);
}

namespace handlers {

QRV_COMMAND_HANDLER(userManagedAssetsPath) {
    bool existed = false;
    // The user is the current mobile user and is not read from the request. Missing flags mean an
    // absolute path and no creation.
    auto path = QRVUserManagedAssets::userManagedAssetsPathForUser(
        *client, QRVGlobalConfiguration::sharedInstance().currentMobileUserId(),
        request.get<Value>("Identifier").value_or(Value()),
        request.get<bool>("IsRelative").value_or(false),
        request.get<bool>("CreateIfNecessary").value_or(false), &existed, error);
    if (!path)
        return;
    reply->body()["ReplyPath"] = *path;
    reply->body()["ReplyExisted"] = existed;
}

QRV_COMMAND_HANDLER(deleteUserManagedAsset) {
    (void)reply;
    // The value under "SourcePath" is taken relative to the assets directory, not to the
    // container. The reply stays untouched, so error is the only answer.
    QRVUserManagedAssets::deleteUserManagedAssetForUser(
        *client, QRVGlobalConfiguration::sharedInstance().currentMobileUserId(),
        request.get<Value>("Identifier").value_or(Value()),
        request.get<Value>("SourcePath").value_or(Value()), error);
}

} // namespace handlers

} // namespace crated
