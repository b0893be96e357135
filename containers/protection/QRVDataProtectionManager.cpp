#include "containers/protection/QRVDataProtectionManager.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/operations/QRVContainerInfo.h"
#include "containers/protection/QRVApplicationTerminationAssertion.h"
#include "containers/storage/QRVContainerCache.h"
#include "containers/storage/QRVGlobalConfiguration.h"

#include <cerrno>
#include <mutex>

namespace crated {

using platform::Error;
using platform::Value;

namespace {

// The assertion a change takes at its first retry and drops at its completion.
class AssertionSlot {
public:
    void hold(std::shared_ptr<QRVApplicationTerminationAssertion> assertion) {
        std::lock_guard guard(lock_);
        assertion_ = std::move(assertion);
    }
    void invalidate() {
        std::shared_ptr<QRVApplicationTerminationAssertion> assertion;
        {
            std::lock_guard guard(lock_);
            assertion = std::move(assertion_);
            assertion_ = nullptr;
        }
        if (assertion)
            assertion->invalidate();
    }

private:
    std::mutex lock_;
    std::shared_ptr<QRVApplicationTerminationAssertion> assertion_;
};

int32_t recordedProtectionClass(const QRVMetadata& record) {
    const auto info = record.info();
    if (!info)
        return 0;
    auto recorded = info->find(kQRVContentProtectionClassInfoKey);
    if (recorded == info->end() || !recorded->second.isNumber())
        return 0;
    return int32_t(recorded->second.asInt());
}

// Directories, files, and lower-class files left alone when the class goes down (or from
// none to at most 2); directories only otherwise.
int32_t changeTypeFor(int32_t recorded, int32_t requested) {
    if (recorded > requested || (recorded == 0 && requested <= 2))
        return kQRVChangeTypeDirectories | kQRVChangeTypeFiles | kQRVChangeTypeKeepLowerFiles;
    return kQRVChangeTypeDirectories;
}

bool allowedForSecondOrThirdParty(int32_t protectionClass) {
    return protectionClass == 0 || protectionClass == 1 || protectionClass == 3;
}

void recordProtectionClass(const QRVMetadata& record, int32_t protectionClass) {
    uint64_t code = kQRVErrorCodeSuccess;
    QRVContainerInfo::setInfoValue(
        *QRVClientConnection::sharedClientConnection(), Value(int64_t(protectionClass)),
        Value(kQRVContentProtectionClassInfoKey), record.uid(), Value(record.uuid()),
        record.identifier(), record.containerClass(), true, &code);
    if (code != kQRVErrorCodeSuccess)
        QRVLog(kQRVLogLevelError,
               "-[QRVDataProtectionManager _startDataProtectionChangeOperation:"
               "withCompletion:]_block_invoke",
               "Failed to set protection class info for %@ at %@ to %d : %llu", record.identifier(),
               record.url().path(), protectionClass, code);
}

} // namespace

QRVDataProtectionManager::QRVDataProtectionManager(const QRVFileManager& files)
    : files_(files), protectionOperationFileQueue_(platform::dispatch::Queue::serial(
                         "com.velbin.Hullkeeper.ProtectionOperationFileQueue")) {}

void QRVDataProtectionManager::setDataProtectionOnDataContainerForUser(
    uint32_t userId, const Value& identifier, QRVContainerContentClass containerClass,
    int32_t dataProtectionClass, bool isSecondOrThirdPartyApp, bool retryIfLocked,
    Completion completion) {
    bool finished = false;
    Error failure;
    auto operation =
        operationForRequest(userId, identifier, containerClass, dataProtectionClass,
                            isSecondOrThirdPartyApp, retryIfLocked, &finished, &failure);
    if (operation) {
        _startDataProtectionChangeOperation(operation, std::move(completion));
        return;
    }
    if (completion)
        completion(finished ? kQRVErrorCodeSuccess : QRVErrorCodeOf(failure));
}

std::shared_ptr<QRVDataProtectionChangeOperation> QRVDataProtectionManager::operationForRequest(
    uint32_t userId, const Value& identifier, QRVContainerContentClass containerClass,
    int32_t dataProtectionClass, bool isSecondOrThirdPartyApp, bool retryIfLocked, bool* finished,
    Error* error) {
    if (!identifier.isString() || !QRVIsPerUserClass(containerClass)) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr, nullptr,
                           1, "Can't act on an invalid object: userId: %u, ID: %@, class: %ld",
                           userId, identifier, long(containerClass));
        return nullptr;
    }
    const std::string& name = identifier.asString();
    // Refused before anything is looked up: it would name a file outside PendingUpdates.
    if (!QRVDataProtectionChangeOperation::identifierNamesUpdateFile(name)) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr, nullptr,
                           1, "Invalid identifier for a data protection update file: %@", name);
        return nullptr;
    }
    Error lookup;
    auto record = QRVContainerCache::sharedInstance().containerForUser(userId, containerClass, name,
                                                                       false, &lookup);
    if (!record) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNotFound, &lookup, nullptr, 1,
                                "No Container with userId: %u, identifier: %@, Class: %ld", userId,
                                name, long(containerClass));
        return nullptr;
    }
    const int32_t recorded = recordedProtectionClass(*record);
    if (dataProtectionClass == recorded) {
        bool deleted = false;
        protectionOperationFileQueue_->sync([&] {
            deleted = QRVDataProtectionChangeOperation::deleteUpdateFileWithIdentifier(
                name, containerClass, userId, error);
        });
        if (!deleted) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to delete existing data protection update file: %@", *error);
            return nullptr;
        }
        *finished = true;
        return nullptr;
    }
    if (dataProtectionClass == 2) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArgument, nullptr, nullptr, 1,
                           "Data protection class %d is not allowed", dataProtectionClass);
        return nullptr;
    }
    if (isSecondOrThirdPartyApp && !allowedForSecondOrThirdParty(dataProtectionClass)) {
        *error = QRVCreateError(
            QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArgument, nullptr, nullptr, 1,
            "Data protection class %d is invalid for 2nd and 3rd party apps", dataProtectionClass);
        return nullptr;
    }
    auto operation =
        QRVDataProtectionChangeOperation::dataProtectionChangeOperationWithContainerMetadata(
            record, dataProtectionClass, retryIfLocked,
            changeTypeFor(recorded, dataProtectionClass), protectionOperationFileQueue_, files_);
    if (!operation->writeToDiskWithError(error)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to write data protection update file to disk: %@", *error);
        return nullptr;
    }
    return operation;
}

void QRVDataProtectionManager::_startDataProtectionChangeOperation(
    const std::shared_ptr<QRVDataProtectionChangeOperation>& operation, Completion completion) {
    std::weak_ptr<QRVMetadata> weakMetadata = operation->dataContainerMetadata();
    std::weak_ptr<QRVDataProtectionChangeOperation> weakOperation = operation;
    auto slot = std::make_shared<AssertionSlot>();
    operation->setRetryStartBlock([weakMetadata, slot] {
        if (auto metadata = weakMetadata.lock())
            slot->hold(QRVApplicationTerminationAssertion::initWithBundleIdentifier(
                metadata->identifier(), kQRVTerminationReasonInstallation));
    });
    const int32_t protectionClass = operation->newDataProtectionClass();
    operation->setCompletionBlock([weakMetadata, weakOperation, slot, protectionClass,
                                   completion = std::move(completion)](bool wasLocked,
                                                                       const Error* error) {
        static constexpr const char* kFunction =
            "-[QRVDataProtectionManager _startDataProtectionChangeOperation:withCompletion:]"
            "_block_invoke";
        auto metadata = weakMetadata.lock();
        const uint64_t code = error ? QRVErrorCodeOf(*error) : kQRVErrorCodeSuccess;
        if (error)
            QRVLog(kQRVLogLevelError, kFunction,
                   "Failed to set data protection on container with identifier %@ at %@ to %d: %@",
                   metadata ? metadata->identifier() : std::string(),
                   metadata ? metadata->url().path() : std::string(), protectionClass, *error);
        auto operation = weakOperation.lock();
        if (wasLocked && operation && operation->retryIfLocked())
            QRVLog(kQRVLogLevelError, kFunction,
                   "Unexpectedly got completion block called with wasLocked");
        slot->invalidate();
        if (!error && !wasLocked && metadata)
            recordProtectionClass(*metadata, protectionClass);
        if (completion)
            completion(code);
    });
    operation->performChangeOperation();
}

bool QRVDataProtectionManager::restartPendingDataProtectionOperationsWithError(Error* error) {
    const FileURL directory = QRVGlobalConfiguration::sharedInstance().pendingUpdatesDirectory();
    Error listing;
    auto items = QRVFileManager::defaultManager().urlsForItemsInDirectoryAtURL(directory, &listing);
    if (!items) {
        if (listing.domain() == platform::kPOSIXErrorDomain && listing.code() == ENOENT)
            return true;
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to get items at pendingUpdates URL %@ : %@", directory.path(), listing);
        platform::setError(error, listing);
        return false;
    }
    for (const FileURL& item : *items) {
        QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
               "Found pending data protection operation at %@", item.path());
        Error rebuild;
        auto operation = QRVDataProtectionChangeOperation::dataProtectionChangeOperationAtURL(
            item, protectionOperationFileQueue_, files_, &rebuild);
        if (!operation) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to read data protection change operation at %@ : %@", item.path(),
                   rebuild);
            continue;
        }
        const auto& metadata = operation->dataContainerMetadata();
        QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
               "Starting pending data protection update to protection class %d for user: %u, ID: "
               "%@, containerClass: %llu",
               operation->newDataProtectionClass(), metadata->uid(), metadata->identifier(),
               uint64_t(metadata->containerClass()));
        _startDataProtectionChangeOperation(operation, nullptr);
    }
    return true;
}

} // namespace crated
