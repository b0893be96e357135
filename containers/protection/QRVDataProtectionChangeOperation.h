#pragma once

#include "containers/storage/QRVFileManager.h"
#include "containers/storage/QRVMetadata.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace crated {

// Change-type bits.
inline constexpr int32_t kQRVChangeTypeDirectories = 1;
inline constexpr int32_t kQRVChangeTypeFiles = 2;
inline constexpr int32_t kQRVChangeTypeKeepLowerFiles = 4;

// Keys of a pending-update file.
inline constexpr const char* kQRVDataOperationIdentifierKey = "QRVDataOperationIdentifier";
inline constexpr const char* kQRVDataOperationContainerClassKey = "QRVDataOperationContainerClass";
inline constexpr const char* kQRVDataOperationUserIdKey = "QRVDataOperationUserId";
inline constexpr const char* kQRVDataOperationProtectionClassKey =
    "QRVDataOperationProtectionClass";
inline constexpr const char* kQRVDataOperationChangeTypeKey = "QRVDataOperationChangeType";
inline constexpr const char* kQRVDataOperationRetryIfLockedKey = "QRVDataOperationRetryIfLocked";
inline constexpr const char* kQRVDataOperationInternalIDKey = "QRVDataOperationInternalID";

// One request to give a data container's user data a new protection class. The request is
// persisted in a pending-update file (one per container, the newest request wins) before any
// item is touched, so a change cut short by the daemon's end restarts at the next start-up;
// a change stopped by the lock waits on the lock-state queue for the next unlock.
class QRVDataProtectionChangeOperation
    : public std::enable_shared_from_this<QRVDataProtectionChangeOperation> {
public:
    using Queue = std::shared_ptr<platform::dispatch::Queue>;
    using RetryStartBlock = std::function<void()>;
    // wasLocked, and the error (null on success).
    using CompletionBlock = std::function<void(bool wasLocked, const platform::Error* error)>;

    // A fresh change identifier. The items' classes change through `files`, under the kernel's rules.
    static std::shared_ptr<QRVDataProtectionChangeOperation>
    dataProtectionChangeOperationWithContainerMetadata(std::shared_ptr<QRVMetadata> metadata,
                                                       int32_t protectionClass, bool retryIfLocked,
                                                       int32_t changeType, Queue queue,
                                                       const QRVFileManager& files);
    // From a pending-update file and the container it names; null and 12, 21, 29 or 38.
    static std::shared_ptr<QRVDataProtectionChangeOperation>
    dataProtectionChangeOperationAtURL(const FileURL& url, Queue queue, const QRVFileManager& files,
                                       platform::Error* error);
    static std::optional<platform::Dictionary>
    _readAndValidateDataProtectionUpdateAtURL(const FileURL& url, platform::Error* error);
    // Whether the identifier can name a file of the pending-updates directory: no "/", no NUL,
    // neither "." nor "..". Identifiers come from clients.
    static bool identifierNamesUpdateFile(const std::string& identifier);
    // Null for an identifier that cannot name a file in the pending-updates directory.
    static FileURL urlForProtectionOperationWithIdentifier(const std::string& identifier,
                                                           uint64_t containerClass,
                                                           uint32_t userId);
    // A missing file counts as removed.
    static bool deleteUpdateFileWithIdentifier(const std::string& identifier,
                                               uint64_t containerClass, uint32_t userId,
                                               platform::Error* error);

    // A null change identifier gets a random one.
    QRVDataProtectionChangeOperation(std::shared_ptr<QRVMetadata> metadata, int32_t newClass,
                                     bool retryIfLocked, int32_t changeType,
                                     std::optional<platform::Uuid> internalChangeID, Queue queue,
                                     const QRVFileManager& files);
    QRVDataProtectionChangeOperation(const QRVDataProtectionChangeOperation&) = delete;
    QRVDataProtectionChangeOperation& operator=(const QRVDataProtectionChangeOperation&) = delete;

    // Each runs its _onQueue_ form synchronously on queue().
    bool writeToDiskWithError(platform::Error* error);
    bool _stillMostCurrentUpdate();
    bool _deleteUpdateFileWithError(platform::Error* error);

    // Runs the change on the calling thread; ends with the completion block, or with a retry
    // queued for the next unlock.
    void performChangeOperation();
    // The walk. True with *needRetry set: stopped because the device is locked.
    bool _runChangeOperationNeedToRetry(bool* needRetry, platform::Error* error);

    bool retryIfLocked() const { return retryIfLocked_; }
    void setRetryIfLocked(bool retry) { retryIfLocked_ = retry; }
    bool retried() const { return retried_; }
    void setRetried(bool retried) { retried_ = retried; }
    const std::shared_ptr<QRVMetadata>& dataContainerMetadata() const { return metadata_; }
    int32_t newDataProtectionClass() const { return newDataProtectionClass_; }
    void setNewDataProtectionClass(int32_t protectionClass) {
        newDataProtectionClass_ = protectionClass;
    }
    int32_t changeType() const { return changeType_; }
    void setChangeType(int32_t changeType) { changeType_ = changeType; }
    const platform::Uuid& internalChangeID() const { return internalChangeID_; }
    const Queue& queue() const { return queue_; }
    RetryStartBlock retryStartBlock() const;
    void setRetryStartBlock(RetryStartBlock block);
    CompletionBlock completionBlock() const;
    void setCompletionBlock(CompletionBlock block);

private:
    bool _onQueue_writeToDiskWithError(platform::Error* error);
    bool _onQueue_stillMostCurrentUpdate();
    bool _onQueue_deleteUpdateFileWithError(platform::Error* error);
    bool runTraversal(bool* needRetry, platform::Error* error);
    bool walkItems(const std::vector<std::string>& items, platform::Error* error);
    void scheduleRetry();
    platform::Dictionary updateDictionary() const;

    std::atomic<bool> retryIfLocked_;
    std::atomic<bool> retried_{false};
    std::shared_ptr<QRVMetadata> metadata_;
    int32_t newDataProtectionClass_;
    int32_t changeType_;
    platform::Uuid internalChangeID_;
    Queue queue_;
    const QRVFileManager& files_;
    mutable std::mutex blocksLock_;
    RetryStartBlock retryStartBlock_;
    CompletionBlock completionBlock_;
    // The refusal that made the last walk stop for the lock.
    std::optional<platform::Error> lockedError_;
};

} // namespace crated
