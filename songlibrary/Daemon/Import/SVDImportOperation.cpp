/*
 * Builds the operation for a source number and gives the operations their shared state and
 * transaction handling. The factory checks the request, creates the matching class and names it
 * after the library path; main then does the work. A subclass can pass its work to
 * runInOneWriterTransaction, which times it, records the success and uses
 * writerTransactionWithBlock to begin and end the transaction. The changing fields are guarded by
 * one mutex and handed out as copies, so other threads can ask for them during a run.
 */
#include "songlibrary/Daemon/Import/SVDImportOperation.h"

#include "platform/dispatch/Clock.h"
#include "platform/log/Format.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/Import/SVDCantrelSyncImportOperation.h"
#include "songlibrary/Daemon/Import/SVDHearthcastImportOperation.h"
#include "songlibrary/Daemon/Import/SVDPairwiseImportOperation.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncImportOperation.h"
#include "songlibrary/Daemon/Import/SVDPurchaseHistoryImportOperation.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/Import/SVDSetCloudIDImportOperation.h"
#include "songlibrary/Daemon/Import/SVDStoreImportOperation.h"
#include "songlibrary/Daemon/Import/SVDSubscriptionImportOperation.h"
#include "songlibrary/Daemon/Import/SVDTestImportOperation.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "songlibrary/Daemon/writer/SVDActiveTransaction.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriter.h"

namespace songvaultd {

namespace {

const platform::log::Logger& importLog() {
    return platform::medialib::SVLogForCategory(platform::medialib::SVLogCategoryImport);
}

const char* yesNo(bool value) {
    return value ? "YES" : "NO";
}

// The first missing part of a request, or none.
const char* missingPart(const SVDImportOperation::ImportPtr& import) {
    // The order matters: the import must be known to exist before its writer and library are asked
    // for.
    if (!import)
        return "import";
    if (!import->writer())
        return "import.writer";
    if (!import->library())
        return "import.library";
    return nullptr;
}

} // namespace

// Uses plain new because make_shared cannot reach this class's protected constructor, while a
// member template can.
template <class Operation>
std::shared_ptr<SVDImportOperation> SVDImportOperation::make(ImportPtr import) {
    auto operation = std::shared_ptr<SVDImportOperation>(new Operation(std::move(import)));
    // Reads the path through the operation because the import parameter was moved from in the line
    // above.
    operation->setName(operation->import()->libraryPath);
    return operation;
}

std::shared_ptr<SVDImportOperation>
SVDImportOperation::importOperationWithSourceType(uint64_t source, ImportPtr import) {
    // The accessors and transaction code use the import, writer and library without testing them
    // again, so a request lacking one must stop here.
    if (const char* missing = missingPart(import)) {
        importLog().fault("Invalid parameter not satisfying: %@", std::string(missing));
        return nullptr;
    }
    // The kSource values must differ from each other: two equal case labels do not compile.
    switch (source) {
    case SVDTestImportOperation::kSource:
        return make<SVDTestImportOperation>(std::move(import));
    case SVDProtoSyncImportOperation::kSource:
        return make<SVDProtoSyncImportOperation>(std::move(import));
    case SVDPurchaseHistoryImportOperation::kSource:
        return make<SVDPurchaseHistoryImportOperation>(std::move(import));
    case SVDPairwiseImportOperation::kSource:
        return make<SVDPairwiseImportOperation>(std::move(import));
    case SVDHearthcastImportOperation::kSource:
        return make<SVDHearthcastImportOperation>(std::move(import));
    case SVDSubscriptionImportOperation::kSource:
        return make<SVDSubscriptionImportOperation>(std::move(import));
    case SVDCantrelSyncImportOperation::kSource:
        return make<SVDCantrelSyncImportOperation>(std::move(import));
    case SVDStoreImportOperation::kSource:
        return make<SVDStoreImportOperation>(std::move(import));
    case SVDSetCloudIDImportOperation::kSource:
        return make<SVDSetCloudIDImportOperation>(std::move(import));
    default:
        return make<SVDImportOperation>(std::move(import));
    }
}

SVDImportOperation::SVDImportOperation(ImportPtr import) : import_(std::move(import)) {}

void SVDImportOperation::main() {
    importLog().notice("Warning: Empty import operation started.");
    // success_ starts false, so a main that never sets it reports a failure.
    setSuccess(true);
}

// The result is left in success(), not returned. An error is stored here only when the transaction
// cannot begin; if perform answers false, it has to set the error itself.
void SVDImportOperation::runInOneWriterTransaction(const char* name, const PerformBlock& perform) {
    bool ok = true;
    const auto started = platform::Clock::now();
    // When cancelled beforehand, perform is skipped and ok stays true: the log shows cancelled=1
    // success=1, yet the success stored at the end is false.
    if (!isCancelled())
        writerTransactionWithBlock([&](const std::shared_ptr<SVDActiveTransaction>& transaction,
                                       const platform::Error& error) {
            if (!transaction) {
                importLog().error(
                    "[%{public}s] failed to start store import transaction. error=%{public}@", name,
                    error.description());
                ok = false;
                setError(error);
                // With no transaction there is nothing to roll back; the failure travels through
                // ok.
                return false;
            }
            ok = perform(transaction);
            return ok;
        });
    const double seconds = std::chrono::duration<double>(platform::Clock::now() - started).count();
    importLog().debug("[%{public}s] [%{public}s] import operation cancelled=%d success=%d. total "
                      "time = %.2fs",
                      name, name, int(isCancelled()), int(ok), seconds);
    // Cancellation is read again here. If it arrives while perform is running and perform answers
    // true, the transaction is still ended with commit, but success is false.
    setSuccess(ok && !isCancelled());
}

// Calls the block once, even when no transaction could begin, so the block must test for null
// before using it. The answer returned is the block's own.
bool SVDImportOperation::writerTransactionWithBlock(const TransactionBlock& block) {
    platform::Error error;
    auto transaction = import_->writer()->beginTransactionForLibrary(
        import_->library(), SVDClient::daemonClient(), SVTransactionOptionNotTerminable, &error);
    // Marked in use before the block starts and unmarked after it returns, so the mark covers all
    // of the block's work.
    if (transaction)
        transaction->setInUseByOperation(true);
    const bool commit = block(transaction, error);
    if (!transaction)
        return commit;
    // The time of last use is refreshed while the mark is still set, so the transaction is never
    // seen unmarked with its old time.
    transaction->updateLastUsed();
    transaction->setInUseByOperation(false);
    platform::Error ignored;
    import_->writer()->endTransaction(transaction->identifier(), commit, SVDClient::daemonClient(),
                                      &ignored);
    return commit;
}

float SVDImportOperation::progress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

// The value is passed on as given, without clamping or a check that it grows.
void SVDImportOperation::setProgress(float progress) {
    ProgressBlock block;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        progress_ = progress;
        // The block is copied under the lock and called after its release. The mutex is not
        // recursive, so a block that called progress() with the lock held would deadlock.
        block = progressBlock_;
    }
    if (block)
        block(progress);
}

bool SVDImportOperation::success() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return success_;
}

void SVDImportOperation::setSuccess(bool success) {
    std::lock_guard<std::mutex> lock(mutex_);
    success_ = success;
}

std::optional<platform::Error> SVDImportOperation::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

// Passing no value clears an earlier error. The success flag is separate and does not change with
// it.
void SVDImportOperation::setError(std::optional<platform::Error> error) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = std::move(error);
}

platform::Value SVDImportOperation::returnData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return returnData_;
}

void SVDImportOperation::setReturnData(platform::Value data) {
    std::lock_guard<std::mutex> lock(mutex_);
    returnData_ = std::move(data);
}

bool SVDImportOperation::isSuspended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return suspended_;
}

// Only records the mark; it neither cancels the operation nor interrupts a running main.
void SVDImportOperation::setSuspended(bool suspended) {
    std::lock_guard<std::mutex> lock(mutex_);
    suspended_ = suspended;
}

SVDImportOperation::ProgressBlock SVDImportOperation::progressBlock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progressBlock_;
}

// A setProgress call that has already taken its copy still calls the old block after this returns.
void SVDImportOperation::setProgressBlock(ProgressBlock block) {
    std::lock_guard<std::mutex> lock(mutex_);
    progressBlock_ = std::move(block);
}

// Returns a copy that can be called without the lock. It is empty when no handler was set, and
// calling an empty std::function throws, so test it first.
SVDImportOperation::CompletionHandler SVDImportOperation::clientCompletionHandler() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return completionHandler_;
}

// Only stores the handler; no method of this class calls it, and setting the success or the error
// does not trigger it.
void SVDImportOperation::setClientCompletionHandler(CompletionHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    completionHandler_ = std::move(handler);
}

// Each accessor takes the lock by itself, so this must not be called with mutex_ held, and the
// values may come from slightly different moments of a run.
std::string SVDImportOperation::longDescription() const {
    // Read once, so the test for an error and the text printed refer to the same one.
    const auto failure = error();
    return platform::log::format(
        "%@:\n\twriter:             %p\n\tlibrary:            %@\n\timport data size:   "
        "%lu\n\tsuccess:            %@\n\terror:              %@\n\n\tcancelled:          "
        "%@\n\tsuspended:          %@\n",
        description(), static_cast<const void*>(import_->writer()),
        import_->library()->databasePath(), static_cast<unsigned long>(import_->trackData.size()),
        std::string(yesNo(success())), failure ? failure->description() : std::string("(null)"),
        std::string(yesNo(isCancelled())), std::string(yesNo(isSuspended())));
}

} // namespace songvaultd
