/*
 * Replaces one container by another, or promotes a new container when there is no old one, so that
 * an interruption can be undone. A replace notes its four paths in a file, moves the old directory
 * to staging, moves the new one to the destination, brings the cache in line and then discards
 * staging and file. The order matters: the file must exist before the first move, because recovery
 * uses it to carry the old directory back. ReplaceOperation holds the state of one call and runs
 * under the exclusive all-identifiers lock, while the recovery method works from the files left
 * behind.
 */
#include "containers/operations/QRVReplace.h"

#include "containers/codesigning/QRVCodeSigningMapping.h"
#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "containers/front/QRVLocks.h"
#include "containers/front/QRVLog.h"
#include "containers/storage/QRVContainerCache.h"
#include "containers/storage/QRVGlobalConfiguration.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace crated {

using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

using Record = std::shared_ptr<QRVMetadata>;

// Mutex and observer live on the heap and are not destroyed, so a step reached during process exit
// still finds them.
std::mutex& observerLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

QRVReplace::StepObserver& stepObserver() {
    static QRVReplace::StepObserver* observer = new QRVReplace::StepObserver();
    return *observer;
}

// Copies the observer under the lock and calls it after release, so an observer may install
// another one, or block, without holding the mutex.
void reached(int step) {
    QRVReplace::StepObserver observer;
    {
        std::lock_guard guard(observerLock());
        observer = stepObserver();
    }
    if (observer)
        observer(step);
}

int64_t signedClass(QRVContainerContentClass containerClass) {
    return static_cast<int64_t>(containerClass);
}

bool isMissingItem(const Error& error) {
    return error.domain() == platform::kPOSIXErrorDomain && error.code() == ENOENT;
}

// Rebuilds the URL with the directory flag, which puts the old and new URLs in the same form
// before they are compared and moved.
FileURL directoryURL(const FileURL& url) {
    return FileURL::fileURLWithPath(url.path(), true);
}

// Neither the old place nor the destination holds a directory: the old one is in staging.
bool oldIsOnlyInStaging(const FileURL& oldURL, const FileURL& destURL) {
    // Staging itself is not looked at; that the old directory lies there is inferred from the two
    // empty places. When the old UUID is preserved, both URLs are the same path.
    const QRVFileManager& files = QRVFileManager::defaultManager();
    return files.itemDoesNotExistAtURL(oldURL) && files.itemDoesNotExistAtURL(destURL);
}

// A stored path the recovery may move: absolute and without "..".
bool isUsablePath(const std::string& path) {
    // The emptiness test has to come first, since front() on an empty string is undefined. "/a/b"
    // passes, while "a/b" and "/a/../b" do not.
    return !path.empty() && path.front() == '/' && !containsDotDotPathComponents(path);
}

Error invalidReplaceData(const char* function, int line, const Value& oldValue,
                         const Value& newValue, const Value& stagingValue, const Value& destValue) {
    return QRVCreateError(function, line, kQRVErrorDomain, kQRVErrorReplaceFileInvalid, nullptr,
                          nullptr, 1,
                          "Invalid replace data: Old: %@, New: %@, Staging: %@, Dest: %@", oldValue,
                          newValue, stagingValue, destValue);
}

// Inputs of one call, copied so that the operation does not depend on the caller's values. A null
// oldUuid means promotion, and the other old fields then go unused.
struct ReplaceArguments {
    Value oldUuid;
    Value newUuid;
    uint32_t userIdOld;
    uint32_t userIdNew;
    std::string identifierOld;
    std::string identifierNew;
    QRVContainerContentClass classOld;
    QRVContainerContentClass classNew;
    bool preserveOldUUID;
    bool startDeletionThread;
};

// One replace, step by step. Each step returns false with the error of the operation.
class ReplaceOperation {
public:
    ReplaceOperation(QRVClientConnection& client, ReplaceArguments arguments)
        : client_(client), args_(std::move(arguments)) {}

    bool validate(Error* error) const;
    // Everything after validation (look-up, destination, the replace file and the moves,
    // settling the new container), under the exclusive all-identifiers lock.
    bool runLocked(Error* error);

private:
    bool run(Error* error);
    bool lookUp(Error* error);
    bool chooseDestination(Error* error);
    bool checkPromotion(Error* error) const;
    bool writeReplaceFile(Error* error);
    bool moveOldAside(Error* error);
    bool dropOld(Error* error);
    bool moveNewIntoPlace(Error* error);
    bool dropNew(Error* error);
    bool settleNew(Error* error);
    // The old directory back from staging when neither place holds a directory; false when
    // that move failed (the replace file must then stay for the start-up recovery).
    bool rollBack(const char* logFormat, Error* error);
    // Staging and the replace file to death row; false (with 36) when either move failed.
    bool cleanUp(Error* error);
    bool hasOld() const { return !args_.oldUuid.isNull(); }

    // Held by reference: the connection has to outlive the operation.
    QRVClientConnection& client_;
    ReplaceArguments args_;
    Record old_;
    Record new_;
    FileURL oldURL_;
    FileURL newURL_;
    FileURL destination_;
    FileURL staging_;
    FileURL replaceFile_;
    // Whether the destination is transient follows the old container; a promotion has none and
    // ends up non-transient.
    bool destinationTransient_ = false;
    // Set before the replace file is written. From then on an exception has something to clean up.
    bool fileStepReached_ = false;
    // Tells rollBack that the old record has left the cache and must be put back along with its
    // directory.
    bool oldDropped_ = false;
};

// Pure argument checks, made before the lock is taken. They also guarantee that asUuid() in lookUp
// gets real UUIDs.
bool ReplaceOperation::validate(Error* error) const {
    if (!args_.newUuid.isUuid() || !QRVIsValidContainerClass(args_.classNew)) {
        *error = QRVCreateError(
            QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr, nullptr, 1,
            "Can't act on an invalid object: new userId: %u, newUUID: %@, Class: %ld",
            args_.userIdNew, args_.newUuid, signedClass(args_.classNew));
        return false;
    }
    // Without an old container its class and user id are not examined, but there is then no UUID
    // to preserve, so asking for that is refused.
    if (!hasOld()) {
        if (!args_.preserveOldUUID)
            return true;
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr, nullptr,
                           1, "Can't have a nil oldContainerUUID when preserving the UUID");
        return false;
    }
    if (!args_.oldUuid.isUuid() || !QRVIsValidContainerClass(args_.classOld)) {
        *error = QRVCreateError(
            QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr, nullptr, 1,
            "Can't act on an invalid object: old userId: %u, oldUUID: %@, Class: %ld",
            args_.userIdOld, args_.oldUuid, signedClass(args_.classOld));
        return false;
    }
    // Old and new must agree in class and user, since the new container takes over the old one's
    // place.
    if (args_.classOld != args_.classNew) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorReplaceClassMismatch, nullptr,
                                nullptr, 1,
                                "Can't replace containers of different class types: %ld and %ld",
                                signedClass(args_.classOld), signedClass(args_.classNew));
        return false;
    }
    if (args_.userIdOld != args_.userIdNew) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorReplaceUserMismatch, nullptr,
                           nullptr, 1, "Can't replace containers of different userIds: %u and %u",
                           args_.userIdOld, args_.userIdNew);
        return false;
    }
    return true;
}

bool ReplaceOperation::runLocked(Error* error) {
    QRVAllIdentifiersLock lock(QRVLockMode::Write);
    try {
        return run(error);
    } catch (...) {
        *error = QRVErrorForCurrentException(QRV_SITE);
    }
    // Reached after an exception, at an unknown step. The null checks cover a throw before the
    // URLs were known, and the flag covers promotions, which have no staging to return from.
    if (!oldURL_.isNull() && !destination_.isNull() && fileStepReached_ &&
        oldIsOnlyInStaging(oldURL_, destination_)) {
        Error rollBackError;
        if (!rollBack("Recovering from exception by moving: %@ to %@", &rollBackError))
            std::abort(); // the replace file stays for the start-up recovery
    }
    // The old directory is back, or was not missing, so the replace file has served its purpose.
    // If cleaning up fails too, its error replaces that of the exception.
    if (fileStepReached_)
        cleanUp(error);
    return false;
}

bool ReplaceOperation::run(Error* error) {
    if (!lookUp(error) || !chooseDestination(error))
        return false;
    // A promotion writes no replace file and stages nothing; it checks for a clash instead. If a
    // replace fails here, the old directory has not left its place, so cleaning up is enough.
    if (!hasOld()) {
        if (!checkPromotion(error))
            return false;
    } else if (!writeReplaceFile(error) || !moveOldAside(error)) {
        cleanUp(error);
        return false;
    }
    // The cache drops the old record before the new directory lands and takes the new record last,
    // once the directory is at its final path.
    if (!dropOld(error) || !moveNewIntoPlace(error) || !dropNew(error) || !settleNew(error)) {
        // A promotion has neither staging nor a replace file, so there is nothing to roll back or
        // discard.
        if (!hasOld())
            return false;
        Error rollBackError;
        if (!rollBack("Recovering from failed replace by moving: %@ to %@", &rollBackError))
            return false; // keep the replace file: the recovery retries the move
        cleanUp(error);
        return false;
    }
    // Cleaning up is part of a replace's success: when staging or the replace file can't be
    // discarded, the call reports failure although the new container is in place.
    return !hasOld() || cleanUp(error);
}

bool ReplaceOperation::lookUp(Error* error) {
    QRVContainerCache& cache = QRVContainerCache::sharedInstance();
    // Sets the error itself, so callers just test the record. The UUID goes into the search as
    // well, so a container that shares the identifier but has another UUID is not meant.
    const auto find = [&](uint32_t user, QRVContainerContentClass containerClass,
                          const std::string& identifier, const Value& uuid) {
        const std::string uuidString = uuid.asUuid().string();
        Record record = cache.containerForUser(user, containerClass, identifier, uuidString);
        if (!record)
            *error =
                QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNotFound, nullptr, nullptr, 1,
                               "No Container with userId: %u UUID: %@, identifier: %@, Class: %ld",
                               user, uuidString, identifier, signedClass(containerClass));
        return record;
    };
    if (hasOld()) {
        old_ = find(args_.userIdOld, args_.classOld, args_.identifierOld, args_.oldUuid);
        if (!old_)
            return false;
        oldURL_ = directoryURL(old_->url());
    }
    new_ = find(args_.userIdNew, args_.classNew, args_.identifierNew, args_.newUuid);
    if (!new_)
        return false;
    newURL_ = directoryURL(new_->url());
    // Replacing a container by itself would move the source away to staging and leave nothing to
    // put in its place.
    if (old_ && oldURL_ == newURL_) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorReplaceSelf, nullptr, nullptr,
                                1, "Can't replace the same container at %@", newURL_.path());
        return false;
    }
    return true;
}

bool ReplaceOperation::chooseDestination(Error* error) {
    // The new directory's own name is reused at the destination, so it has to be a UUID.
    const std::string name = newURL_.lastPathComponent();
    if (!platform::Uuid::parse(name)) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidPath, nullptr, nullptr, 1,
                           "Invalid URL (last path component not UUID): %@", newURL_.path());
        return false;
    }
    destinationTransient_ = old_ && old_->transient();
    // The destination is the old path, which is still occupied now and is emptied by moveOldAside;
    // testing for existence here would refuse every such replace.
    if (args_.preserveOldUUID) {
        destination_ = oldURL_;
        return true;
    }
    // Takes the root that matches the old container's transient state. If the new container
    // already lies under that root, the destination is its own path, which exists, so the replace
    // is refused.
    const FileURL root = QRVGlobalConfiguration::sharedInstance().containerDirectoryURLForUser(
        args_.userIdNew, args_.classNew, destinationTransient_);
    if (!root.isNull())
        destination_ = root.URLByAppendingPathComponent(name, true);
    if (!root.isNull() && QRVFileManager::defaultManager().itemDoesNotExistAtURL(destination_))
        return true;
    *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorAlreadyExists, nullptr, nullptr, 1,
                            "Container already exists at %@", destination_.path());
    return false;
}

// Here the failed look-up is the good case: not found means that no non-transient container holds
// the identifier. A found record is a clash, and any other look-up error is passed on, since it
// leaves the question open.
bool ReplaceOperation::checkPromotion(Error* error) const {
    Error lookup;
    Record existing = QRVContainerCache::sharedInstance().containerForUser(
        args_.userIdNew, args_.classNew, new_->identifier(), false, &lookup);
    if (existing) {
        *error = QRVCreateError(
            QRV_SITE, kQRVErrorDomain, kQRVErrorAlreadyExists, nullptr, nullptr, 1,
            "Container with identifier: %@, class: %ld, transient: %d already exists",
            new_->identifier(), signedClass(args_.classNew), 0);
        return false;
    }
    if (lookup.domain() == kQRVErrorDomain && lookup.code() == kQRVErrorNotFound)
        return true;
    *error = lookup;
    return false;
}

bool ReplaceOperation::writeReplaceFile(Error* error) {
    auto& configuration = QRVGlobalConfiguration::sharedInstance();
    // One random name joins the two: for a name N the file is N.plist in the replace directory,
    // and the old container goes to N in the user's staging directory.
    const std::string name = platform::Uuid::random().string();
    replaceFile_ = configuration.replaceDirectory().URLByAppendingPathComponent(name + ".plist");
    staging_ = configuration.stagingDirectoryURLForUser(args_.userIdNew)
                   .URLByAppendingPathComponent(name, true);
    // Raised ahead of the write, so that an exception in the middle of it still leads to cleaning
    // up.
    fileStepReached_ = true;
    if (!QRVReplace::_writeToDiskReplaceAt(replaceFile_, oldURL_, newURL_, staging_, destination_,
                                           error)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to write replace file: %@", *error);
        return false;
    }
    reached(9);
    return true;
}

// Runs after the replace file is on disk. If the process ends right after this move, both old
// place and destination are empty, and the file tells recovery which staging directory to bring
// back. If it ends before, the old directory is still there and recovery just discards the file.
bool ReplaceOperation::moveOldAside(Error* error) {
    Error step;
    if (!QRVFileManager::defaultManager().moveItemAtURL(oldURL_, staging_, &step)) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorReplaceStagingFailed, &step,
                                nullptr, 1, "Failed to move old %@ to staging %@", oldURL_.path(),
                                staging_.path());
        return false;
    }
    reached(10);
    return true;
}

bool ReplaceOperation::dropOld(Error* error) {
    // A promotion has no old record to remove.
    if (!old_)
        return true;
    Error step;
    if (!QRVContainerCache::sharedInstance().removeContainerForUser(
            args_.userIdOld, args_.classOld, old_->identifier(), old_->transient(), &step)) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorCacheRemoveFailed, &step, nullptr, 1,
                           "Failed to remove from cache id: %@, class: %ld, transient: %d",
                           old_->identifier(), signedClass(args_.classOld), int(old_->transient()));
        return false;
    }
    // Set before the signing info is touched: if that step fails, the record is already out of the
    // cache and rollBack has to add it again.
    oldDropped_ = true;
    // Signing info belongs to bundle containers. It is dropped for the identifier and its children
    // so that the old bundle's info is not used for the new one.
    if (QRVIsBundleClass(args_.classOld) &&
        !QRVCodeSigningMapping::sharedInstance()
             .invalidateCodeSigningInfoForIdentifierAndItsChildren(old_->identifier(), error)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to invalidate code signing info for %@", old_->identifier());
        return false;
    }
    reached(11);
    return true;
}

bool ReplaceOperation::moveNewIntoPlace(Error* error) {
    // Works on a copy, so new_ keeps its own UUID until settleNew and can still restore its file
    // if the move fails.
    if (args_.preserveOldUUID) {
        // The file carries the identity: written before the move, a daemon that ends at any
        // later point finds the old UUID at the old path.
        QRVMetadata carried(*new_);
        carried.setUuid(old_->uuid());
        if (!carried.writeMetadataToDiskWithError(error))
            return false;
    }
    Error step;
    if (!QRVFileManager::defaultManager().moveItemAtURL(newURL_, destination_, &step)) {
        // The directory has stayed where it was but already carries the old UUID on disk, so its
        // own metadata is written back. A failure of that write is ignored in favour of the move's
        // error.
        if (args_.preserveOldUUID)
            new_->writeMetadataToDiskWithError(nullptr);
        // A promotion shows a null old path in the message.
        const Value oldPath = old_ ? Value(oldURL_.path()) : Value();
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorReplaceMoveFailed, &step,
                                nullptr, 1, "Failed to replace: %@ with: %@ at: %@", oldPath,
                                newURL_.path(), destination_.path());
        return false;
    }
    reached(12);
    return true;
}

// Must run before settleNew: the cache entry is found by identifier and transient flag, and
// settleNew overwrites that flag with the destination's.
bool ReplaceOperation::dropNew(Error* error) {
    Error step;
    if (!QRVContainerCache::sharedInstance().removeContainerForUser(
            args_.userIdNew, args_.classNew, new_->identifier(), new_->transient(), &step)) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorCacheRemoveFailed, &step, nullptr, 1,
                           "Failed to remove from cache id: %@, class: %ld, transient: %d",
                           new_->identifier(), signedClass(args_.classNew), int(new_->transient()));
        return false;
    }
    reached(13);
    return true;
}

bool ReplaceOperation::settleNew(Error* error) {
    // The record is brought up to date before it enters the cache under its new URL. Up to here it
    // described the source directory.
    new_->setUrl(destination_);
    new_->setTransient(destinationTransient_);
    if (args_.preserveOldUUID)
        new_->setUuid(old_->uuid());
    reached(14);
    Error step;
    // Failing here comes after the new directory has reached the destination, so rollBack finds
    // that place occupied and does not move the old one back.
    if (!QRVContainerCache::sharedInstance().addContainerMetadata(
            new_, args_.userIdNew, destination_, destinationTransient_, true, &step)) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorCacheAddFailed, &step, nullptr,
                                1, "Failed to add to cache: %@, url: %@, transient: %d",
                                Value(new_->metadataDictionary()), destination_.path(),
                                int(destinationTransient_));
        return false;
    }
    reached(15);
    return true;
}

bool ReplaceOperation::rollBack(const char* logFormat, Error* error) {
    // Returning true also covers the case where nothing needs moving: the old directory was not
    // moved away, or the new one already sits at the destination. The caller may then discard
    // staging and replace file.
    if (!oldIsOnlyInStaging(oldURL_, destination_))
        return true;
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, logFormat, staging_.path(), oldURL_.path());
    Error step;
    if (!QRVFileManager::defaultManager().moveItemAtURL(staging_, oldURL_, &step)) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorReplaceFileInvalid, &step,
                                nullptr, 1, "Failed to recover replace move: %@ to %@",
                                staging_.path(), oldURL_.path());
        return false;
    }
    // Puts the old record back under its original URL when dropOld had removed it. The result of
    // this addition is not reported; the return value speaks for the directory move.
    if (oldDropped_) {
        old_->setUrl(oldURL_);
        QRVContainerCache::sharedInstance().addContainerMetadata(old_, args_.userIdOld, oldURL_,
                                                                 old_->transient(), true, nullptr);
    }
    return true;
}

// Both moves are attempted even if the first fails, and *error then holds the later failure. The
// deletion thread, if the caller wants it, is requested with the second move, so that staging is
// already on death row when it starts.
bool ReplaceOperation::cleanUp(Error* error) {
    bool done = true;
    Error step;
    if (!client_._moveItemAtURLToDeathRow(staging_, true, false, &step)) {
        done = false;
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorRemoveFailed, &step, nullptr, 1,
                                "Failed to remove staging dir: %@", staging_.path());
    }
    reached(16);
    if (!client_._moveItemAtURLToDeathRow(replaceFile_, false, args_.startDeletionThread, &step)) {
        done = false;
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorRemoveFailed, &step, nullptr, 1,
                                "Failed to remove replace file: %@", replaceFile_.path());
    }
    reached(17);
    return done;
}

// One entry of the replace directory: rolled back when the old directory is only in staging.
bool recoverEntry(const FileURL& entry, Error* error) {
    Error readError;
    auto info = QRVReplace::_readAndValidateReplaceFileAtUrl(entry, &readError);
    // A file that can't be read or holds bad paths gives nothing to act on; true lets the caller
    // discard it and go on to the next.
    if (!info)
        return true;
    Dictionary description{{kQRVReplaceOperationOldURLKey, info->oldURL.path()},
                           {kQRVReplaceOperationNewURLKey, info->newURL.path()},
                           {kQRVReplaceOperationStagingURLKey, info->stagingURL.path()},
                           {kQRVReplaceOperationDestURLKey, info->destURL.path()}};
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Doing a replace of %@ with info: %@",
           entry.path(), Value(description));
    // If either place holds a directory, the old one was not moved away or the new one has
    // arrived, so no move is made.
    if (!oldIsOnlyInStaging(info->oldURL, info->destURL))
        return true;
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__,
           "Recovering from failed replace by moving: %@ to %@", info->stagingURL.path(),
           info->oldURL.path());
    Error step;
    if (QRVFileManager::defaultManager().moveItemAtURL(info->stagingURL, info->oldURL, &step))
        return true;
    // False keeps the replace file, and with it the knowledge of where the old directory went.
    platform::setError(error,
                       QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorReplaceFileInvalid, &step,
                                      nullptr, 1, "Failed to recover replace move: %@ to %@",
                                      info->stagingURL.path(), info->oldURL.path()));
    return false;
}

} // namespace

void QRVReplace::replaceContainer(QRVClientConnection& client, const Value& oldUuid,
                                  const Value& newUuid, uint32_t userIdOld, uint32_t userIdNew,
                                  const std::string& identifierOld,
                                  const std::string& identifierNew,
                                  QRVContainerContentClass containerClassOld,
                                  QRVContainerContentClass containerClassNew, bool preserveOldUUID,
                                  bool startDeletionThread, uint64_t* error) {
    ReplaceOperation operation(client, ReplaceArguments{oldUuid, newUuid, userIdOld, userIdNew,
                                                        identifierOld, identifierNew,
                                                        containerClassOld, containerClassNew,
                                                        preserveOldUUID, startDeletionThread});
    Error made;
    // Arguments are vetted before the lock, so a malformed request doesn't wait for other
    // container work. The caller's code is written on failure alone.
    if (!operation.validate(&made) || !operation.runLocked(&made))
        QRVSetErrorCode(error, made);
}

bool QRVReplace::_writeToDiskReplaceAt(const FileURL& replaceFile, const FileURL& oldURL,
                                       const FileURL& newURL, const FileURL& stagingURL,
                                       const FileURL& destURL, Error* error) {
    // All four paths are needed: the reader rejects a file with any of them missing, and recovery
    // would then have nothing to work from.
    if (oldURL.isNull() || newURL.isNull() || stagingURL.isNull() || destURL.isNull()) {
        platform::setError(
            error, QRVCreateError(
                       QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidReplaceEntry, nullptr, nullptr, 1,
                       "Invalid Replace File Info: old: %@, new: %@, staging: %@, dest: %@",
                       oldURL.path(), newURL.path(), stagingURL.path(), destURL.path()));
        return false;
    }
    const Dictionary contents{{kQRVReplaceOperationOldURLKey, oldURL.path()},
                              {kQRVReplaceOperationNewURLKey, newURL.path()},
                              {kQRVReplaceOperationStagingURLKey, stagingURL.path()},
                              {kQRVReplaceOperationDestURLKey, destURL.path()}};
    Error step;
    if (QRV_writeToURL(contents, replaceFile, kQRVAtomicUnprotectedWrite, &step))
        return true;
    platform::setError(error,
                       QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorPlistWriteFailed, &step,
                                      nullptr, 1, "Failed to write replace dictionary to URL %@",
                                      replaceFile.path()));
    return false;
}

std::optional<QRVReplaceInfo> QRVReplace::_readAndValidateReplaceFileAtUrl(const FileURL& url,
                                                                           Error* error) {
    Error step;
    auto contents = QRV_dictionaryWithContentsOfURL(url, 0, &step);
    if (!contents) {
        // Readable data that is not a dictionary gets its own message without an underlying error;
        // other read failures carry the underlying one. Both share the same code.
        const bool notDictionary = step.domain() == kQRVFoundationErrorDomain &&
                                   step.code() == kQRVFoundationFileReadCorruptError;
        platform::setError(
            error,
            notDictionary
                ? QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorReplaceFileInvalid, nullptr,
                                 nullptr, 1, "Bad Data in replace file: %@", url.path())
                : QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorReplaceFileInvalid, &step,
                                 nullptr, 1, "Failed to read replace file at URL %@", url.path()));
        return std::nullopt;
    }
    // A missing key becomes a null Value, which fails the string test below just like a value of
    // the wrong type.
    const auto value = [&](const char* key) {
        auto it = contents->find(key);
        return it == contents->end() ? Value() : it->second;
    };
    // The order old, new, staging, destination is used again by index for the error and the
    // result, so it must not change.
    const Value values[] = {
        value(kQRVReplaceOperationOldURLKey), value(kQRVReplaceOperationNewURLKey),
        value(kQRVReplaceOperationStagingURLKey), value(kQRVReplaceOperationDestURLKey)};
    // One bad path rejects the whole file, because recovery would otherwise move directories on
    // the strength of incomplete data.
    for (const Value& path : values) {
        if (path.isString() && isUsablePath(path.asString()))
            continue;
        platform::setError(
            error, invalidReplaceData(QRV_SITE, values[0], values[1], values[2], values[3]));
        return std::nullopt;
    }
    return QRVReplaceInfo{FileURL::fileURLWithPath(values[0].asString(), true),
                          FileURL::fileURLWithPath(values[1].asString(), true),
                          FileURL::fileURLWithPath(values[2].asString(), true),
                          FileURL::fileURLWithPath(values[3].asString(), true)};
}

// Each file is discarded only after its entry was recovered or found to need nothing. The first
// failure ends the loop, so that file and those after it remain for another run.
bool QRVReplace::_recoverFromReplaceOperationsWithError(QRVClientConnection& client, Error* error) {
    const FileURL directory = QRVGlobalConfiguration::sharedInstance().replaceDirectory();
    Error listing;
    auto entries =
        QRVFileManager::defaultManager().urlsForItemsInDirectoryAtURL(directory, &listing);
    if (!entries) {
        // A missing directory means no replace was left open and is not logged. Other listing
        // errors are logged, yet count as nothing to recover too.
        if (!isMissingItem(listing))
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to get items at replace URL %@ : %@", directory.path(), listing);
        return true;
    }
    for (const FileURL& entry : *entries) {
        if (!recoverEntry(entry, error))
            return false;
        Error step;
        if (client._moveItemAtURLToDeathRow(entry, false, false, &step))
            continue;
        platform::setError(
            error, QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorRemoveFailed, &step, nullptr,
                                  1, "Failed to remove replace file at %@", entry.path()));
        return false;
    }
    return true;
}

void QRVReplace::setStepObserverForTesting(StepObserver observer) {
    // Uses the same mutex as reached(), so a step copies either the former observer or the new
    // one. An empty observer turns the reports off.
    std::lock_guard guard(observerLock());
    stepObserver() = std::move(observer);
}

} // namespace crated
