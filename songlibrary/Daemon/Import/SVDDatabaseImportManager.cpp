#include "songlibrary/Daemon/Import/SVDDatabaseImportManager.h"

#include "platform/dispatch/JXOperationQueue.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "platform/mediaservices/JTRProcess.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/diagnostics/SVDMutableDiagnostic.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/service/SVWriterError.h"

#include <algorithm>

namespace songvaultd {

namespace {

const platform::log::Logger& importLog() {
    return platform::medialib::SVLogForCategory(platform::medialib::SVLogCategoryImport);
}

SVDDescribedImport describedImport(const std::shared_ptr<SVDImportOperation>& operation) {
    return {[operation] { return operation->description(); },
            [operation] { return operation->longDescription(); }};
}

} // namespace

std::shared_ptr<SVDDatabaseImportManager> SVDDatabaseImportManager::create() {
    return std::shared_ptr<SVDDatabaseImportManager>(new SVDDatabaseImportManager());
}

SVDDatabaseImportManager::SVDDatabaseImportManager()
    : queue_(platform::dispatch::JXOperationQueue::create()) {
    queue_->setName(kSVDImportOperationQueue);
    queue_->setMaxConcurrentOperationCount(1);
    queue_->setQualityOfService(platform::dispatch::QoS::Utility);
}

SVDDatabaseImportManager::~SVDDatabaseImportManager() = default;

void SVDDatabaseImportManager::performImport(SVDImportOperation::ImportPtr import, uint64_t source,
                                             SVDImportOperation::ProgressBlock progressBlock,
                                             SVDImportOperation::CompletionHandler completion) {
    auto operation = SVDImportOperation::importOperationWithSourceType(source, std::move(import));
    if (!operation) {
        // A caller's fault: answered, and the daemon goes on.
        if (completion)
            completion(false,
                       writerErrorWithCode(SVWriterErrorBadRequest, "Invalid import request."),
                       platform::Value());
        return;
    }
    operation->setClientCompletionHandler(std::move(completion));
    operation->setProgressBlock(std::move(progressBlock));
    std::weak_ptr<SVDImportOperation> weak = operation;
    operation->setCompletionBlock([weak, self = shared_from_this()] {
        auto finished = weak.lock();
        if (!finished)
            return;
        if (finished->isCancelled())
            self->handleImportOperationCancelled(finished);
        else
            self->handleImportOperationCompleted(finished);
    });
    queue_->addOperation(operation);
}

void SVDDatabaseImportManager::handleImportOperationCompleted(const OperationPtr& operation) {
    setLastImportError(operation->error());
    if (operation->success())
        importLog().notice("Successfully executed import operation %{public}@",
                           operation->description());
    else
        importLog().error("Import operation failed: %{public}@",
                          operation->error() ? operation->error()->description()
                                             : std::string("(null)"));
    if (auto handler = operation->clientCompletionHandler())
        handler(operation->success(), operation->error(), operation->returnData());
    operation->import()->library()->notifyLibraryImportDidFinish();
}

void SVDDatabaseImportManager::handleImportOperationCancelled(const OperationPtr& operation) {
    importLog().error("Operation %{public}@ cancelled.", operation->description());
    if (operation->isSuspended()) {
        importLog().notice("Operation %{public}@ suspended--adding to suspension queue.",
                           operation->description());
        std::lock_guard<std::mutex> lock(mutex_);
        suspended_.push_back(operation);
        return;
    }
    if (auto handler = operation->clientCompletionHandler())
        handler(false,
                writerErrorWithCode(SVWriterErrorCancelled, SVWriterWords::kCancelledByService),
                platform::Value());
}

std::vector<SVDDatabaseImportManager::OperationPtr>
SVDDatabaseImportManager::queuedOperations() const {
    std::vector<OperationPtr> operations;
    for (const auto& operation : queue_->operations())
        if (auto import = std::dynamic_pointer_cast<SVDImportOperation>(operation))
            operations.push_back(std::move(import));
    return operations;
}

void SVDDatabaseImportManager::cancelImportOperationsOriginatingFromClient(
    const std::shared_ptr<SVDClient>& client) {
    if (!client)
        return;
    const pid_t pid = client->processID();
    importLog().notice("Cancelling any active or suspended import operations in progress for "
                       "process %{public}@ (process ID = %d)",
                       JTRProcessNameForPID(pid).value_or("(null)"), int(pid));
    for (const auto& operation : queuedOperations())
        if (operation->import()->client() == client)
            operation->cancel();
    std::lock_guard<std::mutex> lock(mutex_);
    suspended_.erase(std::remove_if(suspended_.begin(), suspended_.end(),
                                    [&](const OperationPtr& operation) {
                                        return operation->import()->client() == client;
                                    }),
                     suspended_.end());
}

void SVDDatabaseImportManager::cancelImportOperationsForSource(uint64_t source,
                                                               const CancelCompletion& completion) {
    for (const auto& operation : queuedOperations())
        if (operation->importSource() == source)
            operation->cancel();
    if (completion)
        completion(true, std::nullopt);
}

void SVDDatabaseImportManager::cancelAllImportOperations() {
    importLog().notice("Cancelling all import operations.");
    queue_->setSuspended(false);
    for (const auto& operation : queuedOperations())
        operation->cancel();
    queue_->cancelAllOperations();
    std::lock_guard<std::mutex> lock(mutex_);
    suspended_.clear();
}

void SVDDatabaseImportManager::suspendImportOperations() {
    const auto operations = queuedOperations();
    if (operations.empty())
        return;
    bool marked = false;
    for (const auto& operation : operations) {
        if (operation->import()->isSuspendable) {
            importLog().notice("Suspending import operation %{public}@", operation->description());
            operation->setSuspended(true);
            operation->cancel();
            marked = true;
        } else {
            importLog().notice("Import operation %{public}@ is not suspendable - skipping",
                               operation->description());
        }
    }
    importLog().notice("Waiting for suspended import operations to finish...");
    if (marked && !queue_->isSuspended()) {
        queue_->waitUntilAllOperationsAreFinished();
        queue_->setSuspended(true);
    }
    importLog().notice("Suspended import operations finished.");
}

void SVDDatabaseImportManager::resumeSuspendedImportOperations() {
    std::vector<OperationPtr> stopped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        importLog().notice("Resuming %lu suspended import operation(s)",
                           static_cast<unsigned long>(suspended_.size()));
        stopped.swap(suspended_);
    }
    for (const auto& operation : stopped) {
        importLog().notice("Resuming import operation %{public}@", operation->description());
        performImport(operation->import(), operation->importSource(), operation->progressBlock(),
                      operation->clientCompletionHandler());
    }
    queue_->setSuspended(false);
}

std::size_t SVDDatabaseImportManager::operationsCount() const {
    return queue_->operationCount();
}

std::size_t SVDDatabaseImportManager::suspendedOperationsCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return suspended_.size();
}

float SVDDatabaseImportManager::currentOperationProgressWithError(
    std::optional<platform::Error>* error) const {
    const auto operations = queuedOperations();
    if (operations.empty()) {
        if (error)
            error->reset();
        return -1;
    }
    if (error)
        *error = operations.front()->error();
    return operations.front()->progress();
}

std::optional<platform::Error> SVDDatabaseImportManager::lastImportError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastImportError_;
}

void SVDDatabaseImportManager::setLastImportError(std::optional<platform::Error> error) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastImportError_ = std::move(error);
}

bool SVDDatabaseImportManager::isQueueSuspended() const {
    return queue_->isSuspended();
}

void SVDDatabaseImportManager::collectDiagnostic(SVDMutableDiagnostic& diagnostic) {
    diagnostic.setLastImportError(lastImportError());
    std::vector<SVDDescribedImport> active;
    for (const auto& operation : queuedOperations())
        active.push_back(describedImport(operation));
    diagnostic.setActiveImportOperations(std::move(active));
    std::vector<SVDDescribedImport> suspended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& operation : suspended_)
            suspended.push_back(describedImport(operation));
    }
    diagnostic.setSuspendedImportOperations(std::move(suspended));
}

} // namespace songvaultd
