#pragma once

#include "platform/dispatch/JXOperation.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/tube/Protocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace songvaultd {

class SVDActiveTransaction;
class SVDServiceDatabaseImport;

// One import of one source, run once on the import queue. This class is also the empty
// operation, which every unknown source number gets: it succeeds without touching the library.
class SVDImportOperation : public platform::dispatch::JXOperation {
public:
    using ImportPtr = std::shared_ptr<SVDServiceDatabaseImport>;
    using ProgressBlock = std::function<void(float)>;
    using CompletionHandler =
        std::function<void(bool, const platform::tube::MaybeError&, const platform::Value&)>;
    // The transaction (none when it could not begin) and the begin error; true commits.
    using TransactionBlock =
        std::function<bool(const std::shared_ptr<SVDActiveTransaction>&, const platform::Error&)>;

    // The operation of that source; none (logged) without an import, a writer or a library.
    static std::shared_ptr<SVDImportOperation> importOperationWithSourceType(uint64_t source,
                                                                             ImportPtr import);

    virtual uint64_t importSource() const { return 0; }
    void main() override;
    // Marks the operation cancelled; an operation that waits for something also stops waiting.
    virtual void cancel() { JXOperation::cancel(); }

    const ImportPtr& import() const { return import_; }
    float progress() const;
    // Stored, then passed to the progress block on this thread, unthrottled.
    void setProgress(float progress);
    bool success() const;
    void setSuccess(bool success);
    std::optional<platform::Error> error() const;
    void setError(std::optional<platform::Error> error);
    platform::Value returnData() const;
    void setReturnData(platform::Value data);
    bool isSuspended() const;
    void setSuspended(bool suspended);
    ProgressBlock progressBlock() const;
    void setProgressBlock(ProgressBlock block);
    CompletionHandler clientCompletionHandler() const;
    void setClientCompletionHandler(CompletionHandler handler);

    // The diagnostic's multi-line text.
    std::string longDescription() const;

protected:
    explicit SVDImportOperation(ImportPtr import);
    // Runs the block in one writer transaction for the daemon, which the watchdog never ends.
    bool writerTransactionWithBlock(const TransactionBlock& block);
    // An import done in one writer transaction, unless cancelled first: `perform` commits by
    // answering true. Logs a transaction that did not begin, and the run's time, under `name`;
    // sets the success.
    using PerformBlock = std::function<bool(const std::shared_ptr<SVDActiveTransaction>&)>;
    void runInOneWriterTransaction(const char* name, const PerformBlock& perform);

private:
    template <class Operation> static std::shared_ptr<SVDImportOperation> make(ImportPtr import);

    const ImportPtr import_;
    mutable std::mutex mutex_;
    float progress_ = 0;
    bool success_ = false;
    std::optional<platform::Error> error_;
    platform::Value returnData_;
    bool suspended_ = false;
    ProgressBlock progressBlock_;
    CompletionHandler completionHandler_;
};

} // namespace songvaultd
