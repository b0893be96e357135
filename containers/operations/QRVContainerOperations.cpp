// Create, look up, list and stage containers for deletion: operations of QRVClientConnection.
#include "containers/codesigning/QRVCodeSigningMapping.h"
#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "containers/front/QRVLocks.h"
#include "containers/front/QRVLog.h"
#include "containers/storage/QRVContainerCache.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "containers/storage/QRVSystemContainerACLs.h"
#include "containers/storage/QRVWhitelist.h"

#include <cerrno>

namespace crated {

using platform::Error;
using platform::Value;

namespace {

// A code number identifies an error only within its own domain, so both must match. lookupOrMake
// relies on this to tell a plain cache miss from a real cache failure.
bool isDomainError(const Error& error, const char* domain, int64_t code) {
    return error.domain() == domain && error.code() == code;
}

// Used only for message text: the %ld specifiers need a signed argument of that width.
int64_t signedClass(QRVContainerContentClass containerClass) {
    return static_cast<int64_t>(containerClass);
}

// The directory name of a new container's live place.
std::string liveDirectoryName(const std::string& identifier,
                              QRVContainerContentClass containerClass,
                              const std::string& uuidName) {
    // Only the system group and system data classes can get a fixed name. For any other class
    // neither branch runs, wellKnown stays empty, and the live directory keeps the UUID name it
    // had in staging.
    const QRVWhitelist& whitelist = QRVWhitelist::sharedWhitelist();
    std::optional<std::string> wellKnown;
    if (containerClass == kQRVContainerClassSystemGroup)
        wellKnown = whitelist.wellknownSystemGroupContainerForId(identifier);
    else if (containerClass == kQRVContainerClassDataSystem)
        wellKnown = whitelist.wellknownSystemContainerForId(identifier);
    return wellKnown ? *wellKnown : uuidName;
}

} // namespace

// A pure check that sets no error; the caller builds the message. One of three grants is enough:
// the client's own identifier, leave to name any identifier, or leave to name group identifiers.
bool QRVClientConnection::mayName(const std::string& identifier,
                                  QRVContainerContentClass containerClass) const {
    // An unset bundle identifier matches nothing, so such a client depends entirely on the two
    // lookup flags.
    if (clientBundleIdentifier_ && *clientBundleIdentifier_ == identifier)
        return true;
    if (allowOtherIdLookup_)
        return true;
    // The group grant counts for group classes alone: with only allowGroupIdLookup_ set, a client
    // is still refused another bundle's data container.
    return QRVIsGroupClass(containerClass) && allowGroupIdLookup_;
}

// Checks the arguments and the client's rights before taking the lock, then leaves the work to
// lookupOrMake. The outcome is either a record or null with *error set, and exceptions thrown on
// the way are turned into an error code here.
QRVClientConnection::Record QRVClientConnection::createOrLookupContainerForUser(
    uint32_t userId, const Value& identifierValue, bool createIfNecessary,
    QRVContainerContentClass containerClass, bool transient, bool useLocking, uint64_t* error) {
    Error made;
    Record record;
    try {
        // The type test must come first, since asString() below is called on the value without a
        // further check.
        if (!identifierValue.isString() || !QRVIsValidContainerClass(containerClass)) {
            made = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr,
                                  nullptr, 1,
                                  "Can't act on an invalid object: userId: %u, ID: %@, class: %ld",
                                  userId, identifierValue, signedClass(containerClass));
        } else {
            const std::string& identifier = identifierValue.asString();
            if (!userIdValidForClass(containerClass, userId)) {
                made = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr,
                                      nullptr, 1, "Invalid userId %u for class %ld, ID: %@", userId,
                                      signedClass(containerClass), identifier);
            } else if (!mayName(identifier, containerClass)) {
                made = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNotEntitled, nullptr,
                                      nullptr, 1, "%@ may not act on identifier %@, class: %ld",
                                      clientBundleIdentifier_, identifier,
                                      signedClass(containerClass));
            } else if (containerClass == kQRVContainerClassDataSystem && !allowOtherIdLookup_ &&
                       !(clientBundleIdentifier_ == identifier &&
                         QRVCodeSigningMapping::sharedInstance().identifierHasSystemContainer(
                             identifier))) {
                // Being allowed to name the identifier is not enough for a system data container.
                // Without allowOtherIdLookup_ the identifier must be the client's own and the
                // code-signing mapping must also list it as having a system container.
                made = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNotEntitled, nullptr,
                                      nullptr, 1,
                                      "%@ not entitled for system container with identifier %@",
                                      clientBundleIdentifier_, identifier);
            } else {
                // Write mode even for a plain lookup, because lookupOrMake can move a transient
                // container away and create a new one. Holding the lock over both the lookup and
                // the creation keeps two requests for one identifier from both missing the cache
                // and each making a container.
                QRVAllIdentifiersLock lock(QRVLockMode::Write, useLocking);
                record = lookupOrMake(userId, identifier, createIfNecessary, containerClass,
                                      transient, &made);
            }
        }
    } catch (...) {
        // Clearing the record as well sends every exception through the failure path below, so a
        // caller never gets a record together with an error.
        made = QRVErrorForCurrentException(QRV_SITE);
        record = nullptr;
    }
    // A null record is the one sign of failure. On success *error is left as the caller set it.
    if (!record)
        QRVSetErrorCode(error, made);
    return record;
}

// Decides between returning the cached container, replacing it, creating one and failing. It takes
// no lock itself and counts on the one its caller holds.
QRVClientConnection::Record
QRVClientConnection::lookupOrMake(uint32_t userId, const std::string& identifier,
                                  bool createIfNecessary, QRVContainerContentClass containerClass,
                                  bool transient, Error* error) {
    // Kept apart from *error because a miss is an expected result here and must not reach the
    // caller as a failure.
    Error cacheError;
    Record found = QRVContainerCache::sharedInstance().containerForUser(
        userId, containerClass, identifier, transient, &cacheError);
    // A persistent container that is found is returned whatever createIfNecessary says. The
    // existed flag lets the caller tell it from a new one, for which buildContainer sets the flag
    // to false.
    if (found && !transient) {
        found->setExisted(true);
        return found;
    }
    // A transient container is not reused: the old directory goes to death row before a new one is
    // made.
    if (found) {
        FileURL directory = FileURL::fileURLWithPath(found->url().path(), true);
        Error moveError;
        // A directory that is already missing counts as moved, so a cached record whose directory
        // has vanished does not block the new container.
        if (!_moveItemAtURLToDeathRow(directory, true, true, &moveError)) {
            *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorTransientMoveFailed,
                                    &moveError, nullptr, 1,
                                    "Failed to remove transient container at %@", directory.path());
            return nullptr;
        }
    } else if (!isDomainError(cacheError, kQRVErrorDomain, kQRVErrorNotFound)) {
        *error = cacheError;
        // Only kQRVErrorNotFound may lead on to creation. After any other cache failure it is
        // unknown whether the container exists, and creating one could give the identifier a
        // second directory.
        return nullptr;
    }
    if (!createIfNecessary) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNotFound, nullptr, nullptr, 0,
                                "Container with identifier: \"%@\" Not Found", identifier);
        return nullptr;
    }
    return makeContainer(userId, identifier, containerClass, transient, error);
}

// Owns the staging directory from start to finish: it picks the name, lets buildContainer fill the
// directory and move it out, and on failure clears away whatever is still in staging.
QRVClientConnection::Record
QRVClientConnection::makeContainer(uint32_t userId, const std::string& identifier,
                                   QRVContainerContentClass containerClass, bool transient,
                                   Error* error) {
    // This name serves the staging directory and, unless the whitelist supplies another, the live
    // one. It is not the container's metadata UUID, which buildContainer draws separately.
    const std::string uuidName = platform::Uuid::random().string();
    // May still be empty after the call below. buildContainer then opens it once the staging
    // directory exists, and as it is passed by reference the cleanup here can use it too.
    std::optional<QRVDirectoryHandle> stagingRoot;
    const FileURL staging = QRVGlobalConfiguration::sharedInstance()
                                .stagingDirectoryURLForUser(userId, &stagingRoot)
                                .URLByAppendingPathComponent(uuidName, true);
    // Written through a pointer so that its value outlives an exception: if buildContainer throws
    // after making the directory, this is true and the cleanup still runs.
    bool staged = false;
    Record record;
    try {
        record = buildContainer(userId, identifier, containerClass, transient, staging, uuidName,
                                stagingRoot, &staged, error);
    } catch (...) {
        *error = QRVErrorForCurrentException(QRV_SITE);
    }
    // A failure with staged false has nothing to clear in staging: either the directory was never
    // made or it has already been moved out.
    if (record || !staged)
        return record;
    // With the handle, the name is looked up inside the directory held open, so a changed path
    // cannot redirect the cleanup. The path is used only if the handle could not be opened.
    Error cleanup;
    const bool removed = stagingRoot
                             ? moveChildToDeathRow(*stagingRoot, uuidName, true, true, &cleanup)
                             : _moveItemAtURLToDeathRow(staging, true, true, &cleanup);
    // A cleanup failure replaces the error that stopped the build, so the caller then sees
    // kQRVErrorStagingCleanupFailed.
    if (!removed) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorStagingCleanupFailed, &cleanup,
                                nullptr, 1, "Failed to remove staging dir: %@", staging.path());
    }
    return nullptr;
}

// Does the work that can fail halfway (metadata, access list, subdirectories) in staging and moves
// the directory only when it is complete, so the live place does not show a half-made container.
// The cache entry comes last.
QRVClientConnection::Record QRVClientConnection::buildContainer(
    uint32_t userId, const std::string& identifier, QRVContainerContentClass containerClass,
    bool transient, const FileURL& staging, const std::string& uuidName,
    std::optional<QRVDirectoryHandle>& stagingRoot, bool* staged, Error* error) {
    const QRVFileManager& files = QRVFileManager::defaultManager();
    Error step;
    const std::optional<QRVDirectoryHandle> container = _createTopLevelContainerDirectory(
        staging, containerClass, userId, stagingRoot ? &*stagingRoot : nullptr, &step);
    // Without a staging root the directory was made by path. Its parent must be opened now,
    // because the metadata write and the move both work through that handle.
    if (container && !stagingRoot)
        stagingRoot =
            QRVDirectoryHandle::openFromRoot(staging.URLByDeletingLastPathComponent(), &step);
    // Creation can fail after the directory has appeared, or only the opening of its parent may
    // have failed, so the disk is asked whether makeContainer has something to clear.
    if (!container || !stagingRoot) {
        *staged = files.itemExistsAtURL(staging);
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorStagingCreateFailed, &step, nullptr,
                           1, "Failed to create staging dir at %@ : %@", staging.path(), step);
        return nullptr;
    }
    *staged = true;
    // The record starts with the staging URL, as that is where its metadata is about to be
    // written, and gets the live URL only after the move.
    auto record = std::make_shared<QRVMetadata>(userId, platform::Uuid::random(), containerClass,
                                                identifier, std::nullopt, staging, std::nullopt);
    // The chain stops at the first step that fails, and that step has filled *error. Since staged
    // is true by now, returning null is enough to have makeContainer remove the directory.
    if (!record->writeMetadataToDiskThroughDirectories(*stagingRoot, *container, error) ||
        (QRVIsSystemClass(containerClass) &&
         !setTopLevelSystemContainerACLAtURL(files, staging, error)) ||
        !makeSubDirectories(*container, staging, userId, containerClass, error))
        return nullptr;
    const std::string liveName = liveDirectoryName(identifier, containerClass, uuidName);
    std::optional<QRVDirectoryHandle> classRoot;
    const FileURL live =
        QRVGlobalConfiguration::sharedInstance()
            .containerDirectoryURLForUser(userId, containerClass, transient, &classRoot)
            .URLByAppendingPathComponent(liveName, true);
    // staged is handed on because it must change at the moment of the move: once the directory has
    // left staging, makeContainer must no longer look for it there.
    if (live.isNull() || !classRoot ||
        !moveContainerLive(*stagingRoot, uuidName, *container, *classRoot, liveName, staged,
                           &step)) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorStagingMoveFailed, &step,
                                nullptr, 1, "Failed to move staging dir: %@ to live dir: %@",
                                staging.path(), live.path());
        return nullptr;
    }
    // Set before the record enters the cache, so that neither the cache nor the caller is given
    // the staging path.
    record->setUrl(live);
    record->setExisted(false);
    record->setTransient(transient);
    // Last on purpose: the entry is added only for a directory that is already in place, checked
    // and flushed.
    if (!QRVContainerCache::sharedInstance().addContainerMetadata(record, userId, live, transient,
                                                                  true, &step)) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorCacheAddFailed, &step, nullptr, 1,
                           "Failed to add to cache for %u : %@, url: %@, transient: %d", userId,
                           Value(record->metadataDictionary()), live.path(), int(transient));
        return nullptr;
    }
    return record;
}

// The staging directory may be the user's to change: the move goes from the directories held
// open, and only the very directory made here may stand at the live name afterwards. The
// reply promises the container survives a crash: its own entries, its leaving the staging
// directory (whose leftovers go to death row at start-up) and its live entry are flushed.
bool QRVClientConnection::moveContainerLive(const QRVDirectoryHandle& stagingRoot,
                                            const std::string& uuidName,
                                            const QRVDirectoryHandle& container,
                                            const QRVDirectoryHandle& classRoot,
                                            const std::string& liveName, bool* staged,
                                            Error* error) {
    // Until this succeeds the directory is makeContainer's to clear from staging. Afterwards
    // staged is false, and this method must itself take the directory out of the live place if a
    // later step fails.
    if (!stagingRoot.moveChild(uuidName, classRoot, liveName, error))
        return false;
    *staged = false;
    // The container handle was obtained when the directory was made. If another directory was put
    // under the staging name before the move, the live name now leads to that one and the
    // comparison fails.
    bool placed = classRoot.childIs(liveName, container);
    if (!placed)
        platform::setError(error, QRVCreatePOSIXError(QRV_SITE, EPERM,
                                                      "%s is not the directory made for it",
                                                      classRoot.path() + "/" + liveName));
    // Short-circuiting matters: after a failed identity check no flush runs, so the EPERM error
    // stays in place. Otherwise the first flush that fails supplies the error.
    placed = placed && container.flush(error) && stagingRoot.flush(error) && classRoot.flush(error);
    if (placed)
        return true;
    // Kept separate and only logged, so that the caller still gets the reason the container was
    // refused rather than the trouble in removing it.
    Error takenOut;
    if (!moveChildToDeathRow(classRoot, liveName, true, true, &takenOut))
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to take %@ out of %@: %@", liveName,
               classRoot.path(), takenOut);
    return false;
}

// Returns nullopt only on failure, with *error set. An empty list is a valid answer and leaves
// *error alone.
std::optional<std::vector<QRVClientConnection::Record>>
QRVClientConnection::containersForUser(uint32_t userId, QRVContainerContentClass containerClass,
                                       bool transient, uint64_t* error) {
    Error made;
    try {
        if (!QRVIsValidContainerClass(containerClass)) {
            made = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr,
                                  nullptr, 1,
                                  "Can't act on an invalid container-userId: %u, class: %ld",
                                  userId, signedClass(containerClass));
        } else {
            // Read mode is enough, as listing changes nothing. Unlike the create and delete
            // operations, this one gives the caller no way to skip the lock.
            QRVAllIdentifiersLock lock(QRVLockMode::Read);
            auto all = QRVContainerCache::sharedInstance().allContainersForUser(
                userId, containerClass, transient, &made);
            if (all)
                return all;
        }
    } catch (...) {
        made = QRVErrorForCurrentException(QRV_SITE);
    }
    QRVSetErrorCode(error, made);
    return std::nullopt;
}

// The four arrays run in parallel: index i in each describes one container. Entries are handled in
// order by stageOne, and the code of its failure decides whether the batch goes on.
void QRVClientConnection::stageForDeleteContainersWithUsers(const platform::Array& users,
                                                            const platform::Array& uuids,
                                                            const platform::Array& identifiers,
                                                            const platform::Array& classes,
                                                            bool useLocking, uint64_t* error) {
    try {
        // The chain proves all four sizes equal, so an index below users.size() is valid in each.
        // With 2 UUIDs, 2 classes, 1 identifier and 2 users, the second comparison (2 against 1)
        // refuses the batch before anything is moved.
        if (uuids.size() != classes.size() || classes.size() != identifiers.size() ||
            identifiers.size() != users.size()) {
            QRVSetErrorCode(error, QRVCreateError(QRV_SITE, kQRVErrorDomain,
                                                  kQRVErrorInvalidArguments, nullptr, nullptr, 1,
                                                  "Can't act on an invalid input: UUIDString "
                                                  "count: %ld, class count: %ld, ID count: %ld",
                                                  long(uuids.size()), long(classes.size()),
                                                  long(identifiers.size())));
            return;
        }
        // One lock covers the whole batch rather than one for each container.
        QRVAllIdentifiersLock lock(QRVLockMode::Write, useLocking);
        std::optional<Error> lastRemovalFailure;
        // Of three containers, if the second cannot be deleted the third is still staged and the
        // failure is reported after the loop. If instead the second cannot be taken out of the
        // cache, the loop ends and the third is untouched.
        for (size_t i = 0; i < users.size(); ++i) {
            Error failure;
            if (stageOne(uint32_t(users[i].asUInt()), uuids[i], identifiers[i], classes[i],
                         &failure))
                continue;
            if (failure.code() == kQRVErrorCacheRemoveFailed) {
                QRVSetErrorCode(error, failure);
                return;
            }
            // A later failure of this kind overwrites an earlier one, as there is room for just
            // one code in *error.
            if (failure.code() == kQRVErrorDeleteFailed)
                lastRemovalFailure = failure;
        }
        // A container that stays where it was is a failure the caller must hear of.
        if (lastRemovalFailure)
            QRVSetErrorCode(error, *lastRemovalFailure);
    } catch (...) {
        // An exception ends the batch: containers staged before it stay staged, and the remaining
        // ones are not tried.
        QRVSetErrorCode(error, QRVErrorForCurrentException(QRV_SITE));
    }
}

// Takes the container's directory away first, then its code-signing info if it is a bundle, then
// its cache entry. True means that nothing is left to do, which includes a container that was not
// found.
bool QRVClientConnection::stageOne(uint32_t userId, const Value& uuid, const Value& identifier,
                                   const Value& classValue, Error* error) {
    // Tested on its own first, because the class value has to be an integer before it can be
    // converted and checked below.
    if (!classValue.isInteger()) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr, nullptr,
                           1, "Can't act on an invalid object: class: %@", classValue);
        return false;
    }
    const QRVContainerContentClass containerClass = classValue.asUInt();
    if (!uuid.isUuid() || !identifier.isString() || !QRVIsValidContainerClass(containerClass)) {
        *error = QRVCreateError(
            QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr, nullptr, 1,
            "Can't act on an invalid object: userId: %u, UUID: %@, ID: %@, Class: %ld", userId,
            uuid, identifier, signedClass(containerClass));
        return false;
    }
    QRVContainerCache& cache = QRVContainerCache::sharedInstance();
    Record record = cache.containerForUser(userId, containerClass, identifier.asString(),
                                           uuid.asUuid().string());
    // A container that is already gone is not a failure, so repeating a delete request does no
    // harm.
    if (!record)
        return true;
    const QRVFileManager& files = QRVFileManager::defaultManager();
    const FileURL directory = FileURL::fileURLWithPath(record->url().path(), true);
    const FileURL destination =
        QRVGlobalConfiguration::sharedInstance().deathrowDirectory().URLByAppendingPathComponent(
            directory.lastPathComponent(), true);
    Error step;
    // Unlike _moveItemAtURLToDeathRow, this moves the directory straight into death row under its
    // own name and starts no deletion pass. The item waits there until a pass is run.
    if (!files.moveItemAtURL(directory, destination, &step)) {
        QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__,
               "Couldn't stage for deletion from %@ to %@: %@", directory.path(),
               destination.path(), step);
        // The fallback deletes the directory where it stands, which serves the caller as well as
        // staging. Only when this fails too has the container stayed, and then its cache entry is
        // kept.
        if (!files.removeItemAtURL(directory, &step)) {
            *error =
                QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorDeleteFailed, &step, nullptr, 1,
                               "Failed to delete container at %@: %@", directory.path(), step);
            return false;
        }
    }
    // Only once the container is gone: a bundle that stays keeps its code-signing info.
    if (QRVIsBundleClass(containerClass))
        QRVCodeSigningMapping::sharedInstance()
            .removeCodeSigningDictionariesForIdentifierAndItsChildren(record->identifier());
    // Runs after the directory is gone, so a failed deletion leaves the container known and the
    // request can be repeated. The key is taken from the record that was found.
    if (!cache.removeContainerForUser(userId, record->containerClass(), record->identifier(),
                                      record->transient(), &step)) {
        *error = QRVCreateError(
            QRV_SITE, kQRVErrorDomain, kQRVErrorCacheRemoveFailed, &step, nullptr, 1,
            "Failed to remove from cache id: %@, class: %ld, transient: %d", record->identifier(),
            signedClass(record->containerClass()), int(record->transient()));
        return false;
    }
    return true;
}

} // namespace crated
