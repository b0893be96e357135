#pragma once

#include "platform/foundation/Error.h"
#include "songlibrary/Daemon/Import/SVDImportOperation.h"
#include "songlibrary/Daemon/diagnostics/SVDDiagnosticCollection.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::dispatch {
class JXOperationQueue;
}

namespace songvaultd {

class SVDClient;

inline constexpr const char* kSVDImportOperationQueue =
    "com.velbin.songvaultd.importOperationQueue";

// Runs the daemon's imports one at a time, each reported to its client once; an import
// stopped for a higher-priority client waits on the suspended list until it is run afresh.
class SVDDatabaseImportManager : public SVDDiagnosticCollection,
                                 public std::enable_shared_from_this<SVDDatabaseImportManager> {
public:
    using OperationPtr = std::shared_ptr<SVDImportOperation>;
    using CancelCompletion = std::function<void(bool, const platform::tube::MaybeError&)>;

    static std::shared_ptr<SVDDatabaseImportManager> create();
    ~SVDDatabaseImportManager() override;

    // Returns at once; the completion runs on the import queue once the import is done.
    void performImport(SVDImportOperation::ImportPtr import, uint64_t source,
                       SVDImportOperation::ProgressBlock progressBlock,
                       SVDImportOperation::CompletionHandler completion);
    // Running and waiting ones end with error 400; suspended ones are dropped unanswered.
    void cancelImportOperationsOriginatingFromClient(const std::shared_ptr<SVDClient>& client);
    // The suspended list is left alone; answers (true, none).
    void cancelImportOperationsForSource(uint64_t source, const CancelCompletion& completion);
    void cancelAllImportOperations();
    // Blocks until the queue has drained when anything was marked suspended.
    void suspendImportOperations();
    void resumeSuspendedImportOperations();

    std::size_t operationsCount() const;
    std::size_t suspendedOperationsCount() const;
    // -1 and no error on an empty queue.
    float currentOperationProgressWithError(std::optional<platform::Error>* error) const;
    std::optional<platform::Error> lastImportError() const;
    void setLastImportError(std::optional<platform::Error> error);
    bool isQueueSuspended() const;

    void collectDiagnostic(SVDMutableDiagnostic& diagnostic) override;

private:
    SVDDatabaseImportManager();

    std::vector<OperationPtr> queuedOperations() const;
    void handleImportOperationCompleted(const OperationPtr& operation);
    void handleImportOperationCancelled(const OperationPtr& operation);

    const std::shared_ptr<platform::dispatch::JXOperationQueue> queue_;
    mutable std::mutex mutex_;
    std::vector<OperationPtr> suspended_;
    std::optional<platform::Error> lastImportError_;
};

} // namespace songvaultd
