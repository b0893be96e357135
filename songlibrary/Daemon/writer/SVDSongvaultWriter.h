#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"
#include "songlibrary/Daemon/diagnostics/SVDDiagnosticCollection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::dispatch {
class JXOperationQueue;
class Queue;
class TimerSource;
} // namespace platform::dispatch

namespace platform::medialib {
class SV3DatabaseConnection;
class SV3Tunestack;
} // namespace platform::medialib

namespace songvaultd {

class SVDActiveTransaction;
class SVDClient;
class SVDSongvaultWriterDelegate;

// The one writer of every media library database: keyed transactions, each holding one
// connection of its library's pool, run by identifier and ended by commit or rollback.
//
// A client only reaches its own transactions: another client's identifier reads as unknown.
// Requests of one transaction run one at a time under its lock, which ending it also takes.
// The transaction map is touched only under mapMutex_, and nothing that ends a transaction
// runs while it is held (a transaction's own lock may be held while taking it, never the
// reverse).
class SVDSongvaultWriter : public SVDDiagnosticCollection {
public:
    using TransactionPtr = std::shared_ptr<SVDActiveTransaction>;
    using LibraryPtr = std::shared_ptr<platform::medialib::SV3Tunestack>;
    using ClientPtr = std::shared_ptr<SVDClient>;

    // The watchdog's timer runs on `timerQueue` (the main queue in the daemon).
    explicit SVDSongvaultWriter(std::shared_ptr<platform::dispatch::Queue> timerQueue);
    ~SVDSongvaultWriter() override;
    SVDSongvaultWriter(const SVDSongvaultWriter&) = delete;
    SVDSongvaultWriter& operator=(const SVDSongvaultWriter&) = delete;

    // May wait in the pool for the writer connection.
    TransactionPtr beginTransactionForLibrary(const LibraryPtr& library, const ClientPtr& client,
                                              uint64_t options, platform::Error* error);
    // The same with a connection the pool has open and free now; when it has none, nothing is
    // done or logged and `wouldWait` is set.
    TransactionPtr beginTransactionIfConnectionFree(const LibraryPtr& library,
                                                    const ClientPtr& client, uint64_t options,
                                                    platform::Error* error, bool& wouldWait);
    bool executeUpdate(const std::string& sql, const platform::Array& parameters,
                       const std::optional<platform::Uuid>& identifier, const ClientPtr& client,
                       platform::Error* error);
    // The same while no other request of the transaction runs; none, having done nothing,
    // while one does.
    std::optional<bool> executeUpdateIfFree(const std::string& sql,
                                            const platform::Array& parameters,
                                            const std::optional<platform::Uuid>& identifier,
                                            const ClientPtr& client, platform::Error* error);
    // The rows gathered, also on failure.
    platform::Array executeQuery(const std::string& sql, const platform::Array& parameters,
                                 const platform::Dictionary& options,
                                 const std::optional<platform::Uuid>& identifier,
                                 const ClientPtr& client, platform::Error* error);
    bool endTransaction(const std::optional<platform::Uuid>& identifier, bool commit,
                        const ClientPtr& client, platform::Error* error);

    using OperationCompletion =
        std::function<void(bool, const std::optional<platform::Error>& error)>;
    // Queues the operation of the type (serially when the options ask); the completion has
    // its result once its own transaction is ended. An unknown type answers 600 at once.
    void performDatabaseOperation(uint64_t type, const LibraryPtr& library,
                                  std::optional<platform::Dictionary> attributes,
                                  platform::Dictionary options, const ClientPtr& client,
                                  OperationCompletion completion);

    // Cancels the client's queued operations and rolls back every transaction of its process.
    void cancelActiveTransactionForClient(const ClientPtr& client);
    void cancelAllActiveTransactions();
    void cancelAllActiveDatabaseOperationsAndWaitUntilFinished(bool wait);
    void reset();

    void collectDiagnostic(SVDMutableDiagnostic& diagnostic) override;

    void setSuspended(bool suspended);
    bool isSuspended() const;
    void setTransactionTimeout(double seconds);
    double transactionTimeout() const;
    void setDelegate(std::weak_ptr<SVDSongvaultWriterDelegate> delegate);
    std::shared_ptr<SVDSongvaultWriterDelegate> delegate() const;
    std::string description() const;

    const std::shared_ptr<platform::dispatch::JXOperationQueue>& databaseOperationQueue() const {
        return concurrentQueue_;
    }
    const std::shared_ptr<platform::dispatch::JXOperationQueue>&
    databaseOperationSerialQueue() const {
        return serialQueue_;
    }

    // The map entry whatever its client.
    TransactionPtr transactionForIdentifier(const platform::Uuid& identifier) const;
    void registerTransaction(const TransactionPtr& transaction);
    void unregisterTransaction(const TransactionPtr& transaction);

    // The library's own transactions: registered at their begin (no client, not terminable),
    // dropped at their commit or rollback.
    void libraryDidBeginTransaction(const LibraryPtr& library,
                                    platform::medialib::SV3DatabaseConnection& connection);
    void unregisterServiceOriginatedTransactionWithConnection(
        platform::medialib::SV3DatabaseConnection& connection);

private:
    // Without `wouldWait`, waits in the pool; with it, takes only a free connection.
    TransactionPtr begin(const LibraryPtr& library, const ClientPtr& client, uint64_t options,
                         platform::Error* error, bool* wouldWait);
    TransactionPtr createNewTransaction(const LibraryPtr& library, const ClientPtr& client,
                                        bool readOnly, bool* wouldWait);
    bool runUpdate(const std::string& sql, const platform::Array& parameters,
                   const std::optional<platform::Uuid>& identifier,
                   const TransactionPtr& transaction, platform::Error* error);
    // The transaction when the client may use it.
    TransactionPtr transactionOfClient(const std::optional<platform::Uuid>& identifier,
                                       const ClientPtr& client) const;
    void destroyTransaction(const TransactionPtr& transaction);
    void destroyTransactionForIdentifier(const platform::Uuid& identifier);
    std::vector<TransactionPtr> allTransactions() const;
    // Ends each on the writer's own account and tells the delegate.
    void terminate(const std::vector<TransactionPtr>& transactions, const platform::Error& error);

    void setUpWatchdog();
    void tearDownWatchdog();
    void watchdogFired();
    bool shouldWatchdogTransaction(const SVDActiveTransaction& transaction) const;

    const std::shared_ptr<platform::dispatch::Queue> timerQueue_;
    mutable std::mutex mapMutex_;
    std::map<platform::Uuid, TransactionPtr> transactions_;
    const std::shared_ptr<platform::dispatch::JXOperationQueue> concurrentQueue_;
    const std::shared_ptr<platform::dispatch::JXOperationQueue> serialQueue_;

    mutable std::mutex stateMutex_;
    std::shared_ptr<platform::dispatch::TimerSource> watchdog_;
    bool suspended_ = false;
    std::weak_ptr<SVDSongvaultWriterDelegate> delegate_;
    double timeout_ = 0;
};

} // namespace songvaultd
