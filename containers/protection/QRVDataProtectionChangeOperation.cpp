#include "containers/protection/QRVDataProtectionChangeOperation.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "containers/front/QRVLocks.h"
#include "containers/front/QRVLog.h"
#include "containers/front/QRVQueues.h"
#include "containers/front/QRVTransaction.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "platform/log/Format.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fts.h>
#include <sys/stat.h>

namespace crated {

using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

bool isChildOf(const FileURL& url, const FileURL& directory) {
    namespace fs = std::filesystem;
    const fs::path parent = fs::path(url.path()).lexically_normal().parent_path();
    fs::path expected = fs::path(directory.path()).lexically_normal();
    if (!expected.has_filename())
        expected = expected.parent_path();
    return parent == expected;
}

Error invalidIdentifierError(const char* function, int line, const std::string& identifier) {
    return QRVCreateError(function, line, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr,
                          nullptr, 1, "Invalid identifier for a data protection update file: %@",
                          identifier);
}

bool isPOSIXError(const Error& error, int code) {
    return error.domain() == platform::kPOSIXErrorDomain && error.code() == code;
}

const Value* valueFor(const Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

bool isNumber(const Value* value) {
    return value && value->isNumber();
}

Error invalidUpdateInfo(const char* format, const Value* value, const std::string& path) {
    return QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidMetadata, nullptr, nullptr, 1,
                          format, value, path);
}

// The first failed check of a pending-update dictionary, or none.
std::optional<Error> checkUpdateDictionary(const Dictionary& info, const std::string& path) {
    const Value* identifier = valueFor(info, kQRVDataOperationIdentifierKey);
    if (!identifier || !identifier->isString())
        return invalidUpdateInfo("Invalid update info Identifier: %@ at %@", identifier, path);
    const Value* containerClass = valueFor(info, kQRVDataOperationContainerClassKey);
    if (!isNumber(containerClass) || !QRVIsValidContainerClass(containerClass->asUInt())) {
        const long shown = isNumber(containerClass) ? long(containerClass->asInt()) : 0;
        return QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidMetadata, nullptr, nullptr,
                              1, "Invalid update info container class: %ld at %@", shown, path);
    }
    struct NumberCheck {
        const char* key;
        const char* format;
    };
    static constexpr NumberCheck numbers[] = {
        {kQRVDataOperationUserIdKey, "Invalid update info user id: %@ at %@"},
        {kQRVDataOperationProtectionClassKey, "Invalid update info protection class: %@ at %@"},
        {kQRVDataOperationChangeTypeKey, "Invalid update info change type: %@ at %@"},
        {kQRVDataOperationRetryIfLockedKey, "Invalid update info retry: %@ at %@"},
    };
    for (const NumberCheck& check : numbers) {
        const Value* value = valueFor(info, check.key);
        if (!isNumber(value))
            return invalidUpdateInfo(check.format, value, path);
    }
    const Value* changeID = valueFor(info, kQRVDataOperationInternalIDKey);
    if (!changeID || !changeID->isString())
        return invalidUpdateInfo("Invalid update info UUID String: %@ at %@", changeID, path);
    if (!platform::Uuid::parse(changeID->asString()))
        return invalidUpdateInfo("Invalid update info UUID: %@ at %@", changeID, path);
    return std::nullopt;
}

} // namespace

// Class operations.

std::shared_ptr<QRVDataProtectionChangeOperation>
QRVDataProtectionChangeOperation::dataProtectionChangeOperationWithContainerMetadata(
    std::shared_ptr<QRVMetadata> metadata, int32_t protectionClass, bool retryIfLocked,
    int32_t changeType, Queue queue, const QRVFileManager& files) {
    return std::make_shared<QRVDataProtectionChangeOperation>(
        std::move(metadata), protectionClass, retryIfLocked, changeType, std::nullopt,
        std::move(queue), files);
}

std::optional<Dictionary>
QRVDataProtectionChangeOperation::_readAndValidateDataProtectionUpdateAtURL(const FileURL& url,
                                                                            Error* error) {
    if (url.isNull()) {
        platform::setError(error,
                           QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArgument,
                                          nullptr, nullptr, 1, "URL cannot be nil"));
        return std::nullopt;
    }
    Error readError;
    std::optional<Dictionary> info = QRV_dictionaryWithContentsOfURL(url, 0, &readError);
    if (!info) {
        platform::setError(
            error, QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorPlistReadFailed, &readError,
                                  nullptr, 1, "Failed to read update info at URL %@", url.path()));
        return std::nullopt;
    }
    if (std::optional<Error> invalid = checkUpdateDictionary(*info, url.path())) {
        platform::setError(error, std::move(*invalid));
        return std::nullopt;
    }
    return info;
}

std::shared_ptr<QRVDataProtectionChangeOperation>
QRVDataProtectionChangeOperation::dataProtectionChangeOperationAtURL(const FileURL& url,
                                                                     Queue queue,
                                                                     const QRVFileManager& files,
                                                                     Error* error) {
    Error readError;
    std::optional<Dictionary> info;
    queue->sync([&] { info = _readAndValidateDataProtectionUpdateAtURL(url, &readError); });
    if (!info) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to read data protection update at %@", url.path());
        platform::setError(error, readError);
        return nullptr;
    }
    const std::string identifier = valueFor(*info, kQRVDataOperationIdentifierKey)->asString();
    const uint64_t containerClass = valueFor(*info, kQRVDataOperationContainerClassKey)->asUInt();
    const uint32_t userId = uint32_t(valueFor(*info, kQRVDataOperationUserIdKey)->asUInt());
    uint64_t lookupError = kQRVErrorCodeSuccess;
    auto record = QRVClientConnection::sharedClientConnection()->createOrLookupContainerForUser(
        userId, Value(identifier), false, containerClass, false, true, &lookupError);
    if (!record) {
        platform::setError(
            error, QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNotFound, nullptr, nullptr, 1,
                                  "Failed to lookup container metadata from file userId: %u, "
                                  "identifier: %@, Class: %llu : %llu",
                                  userId, identifier, containerClass, lookupError));
        return nullptr;
    }
    return std::make_shared<QRVDataProtectionChangeOperation>(
        std::move(record), int32_t(valueFor(*info, kQRVDataOperationProtectionClassKey)->asInt()),
        valueFor(*info, kQRVDataOperationRetryIfLockedKey)->asBool(),
        int32_t(valueFor(*info, kQRVDataOperationChangeTypeKey)->asInt()),
        platform::Uuid::parse(valueFor(*info, kQRVDataOperationInternalIDKey)->asString()),
        std::move(queue), files);
}

bool QRVDataProtectionChangeOperation::identifierNamesUpdateFile(const std::string& identifier) {
    return identifier != "." && identifier != ".." && identifier.find('/') == std::string::npos &&
           identifier.find('\0') == std::string::npos;
}

FileURL QRVDataProtectionChangeOperation::urlForProtectionOperationWithIdentifier(
    const std::string& identifier, uint64_t containerClass, uint32_t userId) {
    // The identifier becomes a file name: it must stay one name inside the directory.
    if (!identifierNamesUpdateFile(identifier))
        return FileURL();
    const FileURL directory = QRVGlobalConfiguration::sharedInstance().pendingUpdatesDirectory();
    const std::string name =
        platform::log::format("%@-%llu-%u.plist", identifier, containerClass, userId);
    FileURL url = directory.URLByAppendingPathComponent(name);
    if (url.isNull() || !isChildOf(url, directory))
        return FileURL();
    return url;
}

bool QRVDataProtectionChangeOperation::deleteUpdateFileWithIdentifier(const std::string& identifier,
                                                                      uint64_t containerClass,
                                                                      uint32_t userId,
                                                                      Error* error) {
    const FileURL url = urlForProtectionOperationWithIdentifier(identifier, containerClass, userId);
    if (url.isNull()) {
        platform::setError(error, invalidIdentifierError(QRV_SITE, identifier));
        return false;
    }
    Error removal;
    if (QRVFileManager::defaultManager().removeItemAtURL(url, &removal))
        return true;
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
           "Failed to remove data protection file at %@ : %@", url.path(), removal);
    platform::setError(error, removal);
    return false;
}

// Instance operations.

QRVDataProtectionChangeOperation::QRVDataProtectionChangeOperation(
    std::shared_ptr<QRVMetadata> metadata, int32_t newClass, bool retryIfLocked, int32_t changeType,
    std::optional<platform::Uuid> internalChangeID, Queue queue, const QRVFileManager& files)
    : retryIfLocked_(retryIfLocked), metadata_(std::move(metadata)),
      newDataProtectionClass_(newClass), changeType_(changeType),
      internalChangeID_(internalChangeID ? *internalChangeID : platform::Uuid::random()),
      queue_(std::move(queue)), files_(files) {}

QRVDataProtectionChangeOperation::RetryStartBlock
QRVDataProtectionChangeOperation::retryStartBlock() const {
    std::lock_guard guard(blocksLock_);
    return retryStartBlock_;
}

void QRVDataProtectionChangeOperation::setRetryStartBlock(RetryStartBlock block) {
    std::lock_guard guard(blocksLock_);
    retryStartBlock_ = std::move(block);
}

QRVDataProtectionChangeOperation::CompletionBlock
QRVDataProtectionChangeOperation::completionBlock() const {
    std::lock_guard guard(blocksLock_);
    return completionBlock_;
}

void QRVDataProtectionChangeOperation::setCompletionBlock(CompletionBlock block) {
    std::lock_guard guard(blocksLock_);
    completionBlock_ = std::move(block);
}

bool QRVDataProtectionChangeOperation::writeToDiskWithError(Error* error) {
    bool written = false;
    queue_->sync([&] { written = _onQueue_writeToDiskWithError(error); });
    return written;
}

bool QRVDataProtectionChangeOperation::_stillMostCurrentUpdate() {
    bool current = false;
    queue_->sync([&] { current = _onQueue_stillMostCurrentUpdate(); });
    return current;
}

bool QRVDataProtectionChangeOperation::_deleteUpdateFileWithError(Error* error) {
    bool deleted = false;
    queue_->sync([&] { deleted = _onQueue_deleteUpdateFileWithError(error); });
    return deleted;
}

Dictionary QRVDataProtectionChangeOperation::updateDictionary() const {
    return Dictionary{
        {kQRVDataOperationIdentifierKey, Value(metadata_->identifier())},
        {kQRVDataOperationContainerClassKey, Value(uint64_t(metadata_->containerClass()))},
        {kQRVDataOperationUserIdKey, Value(uint64_t(metadata_->uid()))},
        {kQRVDataOperationProtectionClassKey, Value(int64_t(newDataProtectionClass_))},
        {kQRVDataOperationChangeTypeKey, Value(uint64_t(uint32_t(changeType_)))},
        {kQRVDataOperationRetryIfLockedKey, Value(bool(retryIfLocked_))},
        {kQRVDataOperationInternalIDKey, Value(internalChangeID_.string())},
    };
}

bool QRVDataProtectionChangeOperation::_onQueue_writeToDiskWithError(Error* error) {
    platform::dispatch::assertOnQueue(queue_);
    if (!metadata_ || changeType_ == 0) {
        const Value shown = metadata_ ? Value(metadata_->metadataDictionary()) : Value();
        platform::setError(
            error, QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArgument, nullptr,
                                  nullptr, 1, "Invalid Update Info: metadata: %@, changeType: %u",
                                  shown, uint32_t(changeType_)));
        return false;
    }
    const FileURL url = urlForProtectionOperationWithIdentifier(
        metadata_->identifier(), metadata_->containerClass(), metadata_->uid());
    if (url.isNull()) {
        platform::setError(error, invalidIdentifierError(QRV_SITE, metadata_->identifier()));
        return false;
    }
    const Dictionary info = updateDictionary();
    Error step;
    if (!QRVFileManager::defaultManager().removeItemAtURL(url, &step)) {
        platform::setError(
            error,
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorRemoveFailed, &step, nullptr, 1,
                           "Failed to remove pending data protection file at %@", url.path()));
        return false;
    }
    if (!QRV_writeToURL(info, url, kQRVAtomicUnprotectedWrite, &step)) {
        platform::setError(
            error, QRVCreateError(
                       QRV_SITE, kQRVErrorDomain, kQRVErrorPlistWriteFailed, &step, nullptr, 1,
                       "Failed to write data protection update dictionary to URL %@", url.path()));
        return false;
    }
    return true;
}

bool QRVDataProtectionChangeOperation::_onQueue_stillMostCurrentUpdate() {
    platform::dispatch::assertOnQueue(queue_);
    const FileURL url = urlForProtectionOperationWithIdentifier(
        metadata_->identifier(), metadata_->containerClass(), metadata_->uid());
    std::optional<Dictionary> info = _readAndValidateDataProtectionUpdateAtURL(url, nullptr);
    if (!info) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to read data protection update from %@", url.path());
        return false;
    }
    return platform::Uuid::parse(valueFor(*info, kQRVDataOperationInternalIDKey)->asString()) ==
           internalChangeID_;
}

bool QRVDataProtectionChangeOperation::_onQueue_deleteUpdateFileWithError(Error* error) {
    platform::dispatch::assertOnQueue(queue_);
    if (_onQueue_stillMostCurrentUpdate())
        return deleteUpdateFileWithIdentifier(metadata_->identifier(), metadata_->containerClass(),
                                              metadata_->uid(), error);
    QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
           "Nothing to delete because there is a newer update for user: %u, id: %@, "
           "containerClass: %llu",
           metadata_->uid(), metadata_->identifier(), uint64_t(metadata_->containerClass()));
    return true;
}

// The traversal.

bool QRVDataProtectionChangeOperation::_runChangeOperationNeedToRetry(bool* needRetry,
                                                                      Error* error) {
    *needRetry = false;
    Error failure;
    bool done = false;
    try {
        done = runTraversal(needRetry, &failure);
    } catch (...) {
        failure = QRVErrorForCurrentException(QRV_SITE);
        done = false;
    }
    if (done)
        return true;
    // Setting a class while the device is locked is refused so; the retry waits for an unlock.
    if (isPOSIXError(failure, EPERM)) {
        lockedError_ = failure;
        *needRetry = true;
        return true;
    }
    *needRetry = false;
    platform::setError(error, std::move(failure));
    return false;
}

bool QRVDataProtectionChangeOperation::runTraversal(bool* needRetry, Error* error) {
    QRVIdentifierLock lock(metadata_->uuid().string(), QRVLockMode::Read);
    uint64_t lookupError = kQRVErrorCodeSuccess;
    auto found = QRVClientConnection::sharedClientConnection()->createOrLookupContainerForUser(
        metadata_->uid(), Value(metadata_->identifier()), false, metadata_->containerClass(), false,
        false, &lookupError);
    if (!found) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNotFound, nullptr, nullptr, 1,
                                "Failed to lookup container to set data protection for userId: "
                                "%u, identifier: %@, Class: %llu",
                                metadata_->uid(), metadata_->identifier(),
                                uint64_t(metadata_->containerClass()));
        return false;
    }
    if (found->url().path() != metadata_->url().path()) {
        *error = QRVCreateError(
            QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidPath, nullptr, nullptr, 1,
            "Cancelling data protection operation because container path changed on disk. This "
            "indicates the app may have been updated and changed its protection level.");
        return false;
    }
    if (!_stillMostCurrentUpdate()) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorProtectionSuperseded, nullptr,
                                nullptr, 1,
                                "Cancelling data protection operation because another more "
                                "current operation on this container has taken precedence");
        return false;
    }
    const QRVFileManager& files = QRVFileManager::defaultManager();
    std::vector<std::string> items;
    for (const std::string& name : QRVGlobalConfiguration::appUserDataItemNames()) {
        const FileURL item = found->url().URLByAppendingPathComponent(name, true);
        if (item.isNull()) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "itemURL is nil for item: %@", name);
            continue;
        }
        if (files.itemExistsAtURL(item))
            items.push_back(item.path());
    }
    *needRetry = false;
    if (items.empty())
        return true;
    return walkItems(items, error);
}

namespace {

bool directoryRule(const QRVTraversalEntry& entry, int32_t current, int32_t target,
                   const char* function) {
    if (current == 2)
        return false;
    QRVLog(kQRVLogLevelDebug, function, "Setting protection class of %s to %d", entry.path,
           target);
    return true;
}

bool fileRule(const QRVTraversalEntry& entry, int32_t current, int32_t target, int32_t changeType,
              const char* function) {
    if (current == 2 || current == target)
        return false;
    if ((changeType & kQRVChangeTypeKeepLowerFiles) && current < target)
        return false;
    QRVLog(kQRVLogLevelDebug, function, "Setting protection class of %s to %d", entry.path,
           target);
    return true;
}

// False with the error that ends the walk; a refused descriptor is only logged. The class is
// set through the entry's access path: the container is its owner's to change.
bool setEntryClass(const QRVFileManager& files, const QRVTraversalEntry& entry, int32_t target,
                   const QRVProtectionClassPredicate& rule, const char* function, Error* error) {
    Error failure;
    const FileURL url = FileURL::fileURLWithPath(entry.accessPath, entry.info == FTS_DP);
    if (files.setDataProtectionClassOfItemAtURL(url, target, rule, &failure))
        return true;
    if (isPOSIXError(failure, EBADF)) {
        QRVLog(kQRVLogLevelError, function,
               "Ignoring failure to set protection class to %d on %@ (mode 0%o): %@", target,
               entry.path, unsigned(entry.st.st_mode), failure);
        return true;
    }
    *error = std::move(failure);
    return false;
}

} // namespace

bool QRVDataProtectionChangeOperation::walkItems(const std::vector<std::string>& items,
                                                 Error* error) {
    const char* function = __PRETTY_FUNCTION__;
    const int32_t directoryClass = newDataProtectionClass_;
    const int32_t fileClass = newDataProtectionClass_ == 0 ? 3 : newDataProtectionClass_;
    const int32_t changeType = changeType_;
    bool classFailed = false;
    auto visit = [&](const QRVTraversalEntry& entry, Error* failure) {
        bool set = true;
        if (entry.info == FTS_DP && (changeType & kQRVChangeTypeDirectories))
            set = setEntryClass(
                files_, entry, directoryClass,
                [&](int32_t current) {
                    return directoryRule(entry, current, directoryClass, function);
                },
                function, failure);
        else if (entry.info == FTS_F && (changeType & kQRVChangeTypeFiles))
            set = setEntryClass(
                files_, entry, fileClass,
                [&](int32_t current) {
                    return fileRule(entry, current, fileClass, changeType, function);
                },
                function, failure);
        classFailed = !set;
        return set;
    };
    for (const std::string& item : items) {
        Error failure;
        if (files_._traverseDirectory(FileURL::fileURLWithPath(item), &failure, visit))
            continue;
        // A class that could not be set ends the operation; a walk that could not go on (an
        // item gone, a link swapped in) is logged and the other items are still walked.
        if (classFailed) {
            *error = std::move(failure);
            return false;
        }
        QRVLog(kQRVLogLevelError, function, "Walk of %s stopped: %@", item, failure);
    }
    return true;
}

// Running the operation.

void QRVDataProtectionChangeOperation::performChangeOperation() {
    bool needRetry = false;
    Error failure;
    const bool done = _runChangeOperationNeedToRetry(&needRetry, &failure);
    const uint32_t uid = metadata_->uid();
    const std::string& identifier = metadata_->identifier();
    const uint64_t containerClass = metadata_->containerClass();
    if (!done) {
        needRetry = false;
        QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
               "Operation to update protection classes for user: %u, id: %@, containerClass: "
               "%llu to class %d failed with error %@",
               uid, identifier, containerClass, newDataProtectionClass_, failure);
    }
    if (needRetry && retryIfLocked_) {
        QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
               "Retrying container protection update to %d on next unlock for user: %u, id: %@, "
               "containerClass: %llu",
               newDataProtectionClass_, uid, identifier, containerClass);
        scheduleRetry();
        return;
    }
    std::optional<Error> result;
    if (!done)
        result = failure;
    if (needRetry) {
        const Error* underlying = lockedError_ ? &*lockedError_ : nullptr;
        result = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorProtectionLocked, underlying,
                                nullptr, 1,
                                "Tried to update user: %u, id: %@, containerClass: %llu to "
                                "protection class %d, but was locked and didn't retry",
                                uid, identifier, containerClass, newDataProtectionClass_);
    }
    Error deletion;
    if (!_deleteUpdateFileWithError(&deletion)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to delete update file for user: %u, id: %@, containerClass: %llu, "
               "protection class %d",
               uid, identifier, containerClass, newDataProtectionClass_);
        result = deletion;
    }
    if (CompletionBlock completion = completionBlock())
        completion(needRetry, result ? &*result : nullptr);
}

void QRVDataProtectionChangeOperation::scheduleRetry() {
    auto self = shared_from_this();
    // The lock-state queue is suspended while the device is locked.
    QRVDispatchAsyncInTransaction(QRVLockStateQueue(), [self] {
        if (!self->retried_) {
            if (RetryStartBlock start = self->retryStartBlock())
                start();
        }
        self->retried_ = true;
        self->performChangeOperation();
    });
}

} // namespace crated
