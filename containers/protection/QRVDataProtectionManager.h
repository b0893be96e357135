#pragma once

#include "containers/protection/QRVDataProtectionChangeOperation.h"
#include "containers/storage/QRVContainerClass.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace crated {

// Where a container's current class is recorded in its info dictionary.
inline constexpr const char* kQRVContentProtectionClassInfoKey =
    "com.velbin.Berthkit.ContentProtectionClass";

// The one entry point for giving a data container a new protection class: checks the
// request, persists it, runs it, records the new class, and restarts at start-up what an
// earlier run left unfinished.
class QRVDataProtectionManager {
public:
    // 1 on success, else the failure's code.
    using Completion = std::function<void(uint64_t code)>;

    // Classes change through `files`, under the kernel's protection-class rules. The daemon makes one,
    // in main (QRVEnvironment).
    explicit QRVDataProtectionManager(const QRVFileManager& files);
    QRVDataProtectionManager(const QRVDataProtectionManager&) = delete;
    QRVDataProtectionManager& operator=(const QRVDataProtectionManager&) = delete;

    // "com.velbin.Hullkeeper.ProtectionOperationFileQueue": every pending-update file access.
    const std::shared_ptr<platform::dispatch::Queue>& protectionOperationFileQueue() const {
        return protectionOperationFileQueue_;
    }

    // The completion runs exactly once: before this returns, or once a change deferred to the
    // next unlock has run.
    void setDataProtectionOnDataContainerForUser(uint32_t userId, const platform::Value& identifier,
                                                 QRVContainerContentClass containerClass,
                                                 int32_t dataProtectionClass,
                                                 bool isSecondOrThirdPartyApp, bool retryIfLocked,
                                                 Completion completion);
    // Files that name no container, or are damaged, stay where they are.
    bool restartPendingDataProtectionOperationsWithError(platform::Error* error);
    void _startDataProtectionChangeOperation(
        const std::shared_ptr<QRVDataProtectionChangeOperation>& operation, Completion completion);

private:
    // Everything before the request is persisted: the operation to start, or null with either
    // *finished (nothing to change) or the error set.
    std::shared_ptr<QRVDataProtectionChangeOperation>
    operationForRequest(uint32_t userId, const platform::Value& identifier,
                        QRVContainerContentClass containerClass, int32_t dataProtectionClass,
                        bool isSecondOrThirdPartyApp, bool retryIfLocked, bool* finished,
                        platform::Error* error);

    const QRVFileManager& files_;
    std::shared_ptr<platform::dispatch::Queue> protectionOperationFileQueue_;
};

} // namespace crated
