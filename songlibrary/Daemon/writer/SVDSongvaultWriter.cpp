/*
 * Keeps the open transactions in a map by identifier and runs clients' statements on the
 * connection each one holds. begin takes a connection from the library's pool, registers a
 * transaction and pushes it on the connection; updates and queries find it by identifier and
 * client process and hold its lock while they work; destroyTransaction removes it and checks a
 * client's connection in. Database operations go through a concurrent or a serial queue instead.
 * mapMutex_ guards the map, stateMutex_ the suspended flag, timeout, delegate and watchdog timer,
 * which ends transactions left idle.
 */
#include "songlibrary/Daemon/writer/SVDSongvaultWriter.h"

#include "platform/dispatch/JXOperationQueue.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/foundation/Date.h"
#include "platform/log/Format.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseException.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "platform/medialib/SVLog.h"
#include "platform/prefs/Preferences.h"
#include "songlibrary/Daemon/diagnostics/SVDMutableDiagnostic.h"
#include "songlibrary/Daemon/operations/SVDDatabaseOperation.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/service/SVDConnectionValidity.h"
#include "songlibrary/Daemon/service/SVDQueues.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "songlibrary/Daemon/service/SVWriterError.h"
#include "songlibrary/Daemon/writer/SVDActiveTransaction.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriterDelegate.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace songvaultd {

using platform::Error;
using platform::log::format;
namespace medialib = platform::medialib;
namespace W = SVWriterWords;

namespace {

const platform::log::Logger& writerLog() {
    return medialib::SVLogForCategory(medialib::SVLogCategoryWriter);
}

std::string identifierText(const std::optional<platform::Uuid>& identifier) {
    return identifier ? identifier->string() : std::string("(null)");
}

// A daemon client counts as valid without a connection of its own. Any other client needs one that
// is still valid, which is how a process that has gone away is told apart.
bool connectionIsValid(const SVDClient& client) {
    return client.isDaemonClient() || (client.connection() && sv_isValid(*client.connection()));
}

// A damaged file raises; it is a database error like any other to the client.
template <class F> bool guarded(F&& work, Error* failure) {
    // A false result has two forms. After an exception, failure is filled in with SQLite's code
    // for a corrupt database; after an ordinary failure of work it is left alone, so callers test
    // for an empty domain and then ask the connection for its own error.
    try {
        return work();
    } catch (const medialib::SV3DatabaseException& e) {
        *failure = Error::withDescription(medialib::SV3SQLiteErrorDomain, 11, e.what());
        return false;
    }
}

double nowSinceReference() {
    return platform::Date::fromSystemClock(platform::Clock::wallNow()).secondsSinceReference();
}

// A missing key and a value of another type give the same nullopt. A count sent as the text "10"
// is therefore treated as no count at all.
std::optional<int64_t> integerOption(const platform::Dictionary& options, const char* key) {
    auto it = options.find(key);
    if (it == options.end() || !it->second.isInteger())
        return std::nullopt;
    return it->second.asInt();
}

// Stands for "no limit" where a count is required: the largest signed 32-bit number.
constexpr int64_t kWholeRange = 2147483647;

// A transaction's requests take its lock: a connection serves one of them at a time, and the
// writer does not take it back from under one.
std::unique_lock<SVDActiveTransaction> holding(const std::shared_ptr<SVDActiveTransaction>& t) {
    return t ? std::unique_lock<SVDActiveTransaction>(*t)
             : std::unique_lock<SVDActiveTransaction>();
}

// The rows from `begin` on, `count` of them at most; false when stepping failed. Rows before
// the range are stepped over unread.
bool walkRange(medialib::SV3DatabaseResult& result, int64_t begin, int64_t count,
               platform::Array& rows) {
    // With begin 2 and count 3, rows 0 and 1 are passed over, rows 2, 3 and 4 are kept, and stop
    // is set on row 4 so that no further row is stepped to. The earlier size check matters for a
    // count of zero or less, which must stop before the first row is added.
    return result.enumerateRowsWithBlock(
        [&](const medialib::SV3DatabaseRow& row, size_t index, bool* stop) {
            if (int64_t(index) < begin)
                return;
            if (int64_t(rows.size()) >= count) {
                *stop = true;
                return;
            }
            rows.push_back(row.arrayRepresentation());
            *stop = int64_t(rows.size()) >= count;
        });
}

// The client's statement with the range as its LIMIT and OFFSET (numbers, never text); one
// that ends in a comment or a semicolon does not prepare so and is walked as it is.
std::string rangeStatement(const std::string& sql, int64_t begin, int64_t count) {
    // A begin of 20 and a count of 10 give LIMIT 10 OFFSET 20. The clamp matters for a negative
    // count: SQLite reads a negative LIMIT as no limit and would return everything, while
    // walkRange returns nothing for it.
    return "SELECT * FROM (" + sql + ") LIMIT " + std::to_string(std::max<int64_t>(count, 0)) +
           " OFFSET " + std::to_string(std::max<int64_t>(begin, 0));
}

// The query's rows into `rows`, shaped by its options; its error, if any.
std::optional<Error> fetchRows(medialib::SV3DatabaseConnection& connection, const std::string& sql,
                               const platform::Array& parameters,
                               const platform::Dictionary& options, platform::Array& rows) {
    const std::string* limitProperty =
        platform::get<std::string>(options, SVDatabaseQueryOptionLimitPropertyKey);
    const auto limitValue = integerOption(options, SVDatabaseQueryOptionLimitValueKey);
    const int64_t begin = integerOption(options, SVDatabaseQueryOptionRangeBeginKey).value_or(0);
    const auto count = integerOption(options, SVDatabaseQueryOptionCountKey);
    // The count is tested for presence and not for its value, so a count of 0 still makes a range
    // and yields no rows. A begin of 0 without a count is the whole result and is not wrapped.
    const bool ranged = begin != 0 || count;
    Error raised;
    std::shared_ptr<medialib::SV3DatabaseResult> result;
    const bool walked = guarded(
        [&] {
            // The limit property goes to the connection together with the client's own statement,
            // so the text is not wrapped here and the range is walked row by row. Both the
            // property and its value must be given, otherwise they are ignored.
            if (limitProperty && limitValue) {
                result = connection.executeQuery(sql, parameters, *limitProperty, *limitValue);
                return !result || walkRange(*result, begin, count.value_or(kWholeRange), rows);
            }
            // SQLite steps over the rows before the range itself; a statement that cannot be
            // wrapped is walked as it is.
            if (ranged)
                result = connection.executeQuery(
                    rangeStatement(sql, begin, count.value_or(kWholeRange)), parameters);
            // The wrapped statement has already applied the range, so the walk starts at 0.
            // Starting at begin again would skip twice: with an offset of 20, the first row here
            // is already row 20 of the client's result.
            if (result)
                return walkRange(*result, 0, kWholeRange, rows);
            result = connection.executeQuery(sql, parameters);
            return !result || walkRange(*result, begin, count.value_or(kWholeRange), rows);
        },
        &raised);
    // The three checks are in order of what is known. An exception comes first; then a statement
    // that gave no result, for which the lambda returns true, so walked alone would not show it;
    // then a failed step. Rows read before a failed step stay in the array, so a caller must look
    // at the error and not at whether rows is empty.
    if (!raised.domain().empty())
        return writerErrorWithCode(SVWriterErrorDatabase, format(W::kFetchingRows, raised));
    if (!result)
        return writerErrorWithCode(SVWriterErrorDatabase,
                                   format(W::kDatabaseError, connection.sqliteError()));
    if (!walked)
        return writerErrorWithCode(SVWriterErrorDatabase,
                                   format(W::kFetchingRows, connection.sqliteError()));
    return std::nullopt;
}

std::vector<SVDDescribed> describedOperations(const platform::dispatch::JXOperationQueue& queue) {
    std::vector<SVDDescribed> out;
    // Each closure keeps its operation alive and builds the text only when it is called, so
    // collecting the list stays cheap.
    for (const auto& operation : queue.operations())
        out.push_back([operation] { return operation->description(); });
    return out;
}

} // namespace

SVDSongvaultWriter::SVDSongvaultWriter(std::shared_ptr<platform::dispatch::Queue> timerQueue)
    : timerQueue_(std::move(timerQueue)), concurrentQueue_(SVDQueues::databaseOperations()),
      serialQueue_(SVDQueues::serialDatabaseOperations()) {}

SVDSongvaultWriter::~SVDSongvaultWriter() {
    // The timer's handler holds a bare this, so the timer is cancelled before the transactions are
    // ended and the members go away.
    tearDownWatchdog();
    cancelAllActiveTransactions();
}

SVDSongvaultWriter::TransactionPtr
SVDSongvaultWriter::createNewTransaction(const LibraryPtr& library, const ClientPtr& client,
                                         bool readOnly, bool* wouldWait) {
    if (!library)
        throw std::invalid_argument("Invalid parameter not satisfying: library");
    if (!connectionIsValid(*client)) {
        writerLog().error("Zombie process with ID %d tried to start a transaction.",
                          int(client->processID()));
        return nullptr;
    }
    std::shared_ptr<medialib::SV3DatabaseConnection> connection;
    auto& pool = library->connectionPool();
    // A non-null wouldWait asks for a connection only if one is free and reports true when none
    // was. Without it the pool's ordinary checkout is used, and an exception from that is logged
    // and ends up as a null connection like any other failure.
    if (wouldWait) {
        connection = pool.connectionIfFree(!readOnly, client->isDaemonClient());
        *wouldWait = !connection;
    } else {
        try {
            connection = pool.connectionForWriting(!readOnly, false, client->isDaemonClient());
        } catch (const medialib::SV3DatabaseException& e) {
            writerLog().error("Could not open a connection: %{public}s", std::string(e.what()));
        }
    }
    if (!connection)
        return nullptr;
    // The client may have ended while the pool was being asked. Its cleanup in
    // cancelActiveTransactionForClient may already have run by then, and a transaction registered
    // after that would have nobody to end it, so the connection goes straight back.
    if (!connectionIsValid(*client)) {
        writerLog().error(
            "Zombie process with ID %d tried to start a transaction. It already got a "
            "connection, but it's being returned.",
            int(client->processID()));
        pool.checkInDatabaseConnection(connection);
        return nullptr;
    }
    auto transaction = std::make_shared<SVDActiveTransaction>(library, connection, client);
    transaction->setReadOnly(readOnly);
    // Puts the map's key on the connection itself. libraryDidBeginTransaction looks a connection
    // up by this identifier and would otherwise register a second entry for a transaction that a
    // client already has.
    connection->setCurrentTransactionID(transaction->identifier());
    registerTransaction(transaction);
    return transaction;
}

SVDSongvaultWriter::TransactionPtr
SVDSongvaultWriter::beginTransactionForLibrary(const LibraryPtr& library, const ClientPtr& client,
                                               uint64_t options, Error* error) {
    return begin(library, client, options, error, nullptr);
}

SVDSongvaultWriter::TransactionPtr
SVDSongvaultWriter::beginTransactionIfConnectionFree(const LibraryPtr& library,
                                                     const ClientPtr& client, uint64_t options,
                                                     Error* error, bool& wouldWait) {
    return begin(library, client, options, error, &wouldWait);
}

SVDSongvaultWriter::TransactionPtr SVDSongvaultWriter::begin(const LibraryPtr& library,
                                                             const ClientPtr& client,
                                                             uint64_t options, Error* error,
                                                             bool* wouldWait) {
    // There are three outcomes. A transaction is returned on success; null with error set means
    // failure; null with wouldWait true means that no connection was free, and error is left alone
    // because the caller can simply try again.
    if (wouldWait)
        *wouldWait = false;
    std::optional<Error> failure;
    auto transaction =
        createNewTransaction(library, client, options & SVTransactionOptionReadOnly, wouldWait);
    if (wouldWait && *wouldWait)
        return nullptr;
    if (!transaction) {
        failure = writerErrorWithCode(SVWriterErrorNoConnection, W::kNoWriterConnection);
    } else {
        if (options & SVTransactionOptionNotTerminable)
            transaction->setTerminable(false);
        auto connection = transaction->connection();
        Error pushed;
        if (!guarded([&] { return connection->pushTransaction(); }, &pushed)) {
            // The connection's error must be read before the transaction is destroyed, since
            // destroying it hands the connection back to the pool, where another holder may use
            // it. The transaction is already registered at this point, so it has to be destroyed
            // and not merely dropped.
            if (pushed.domain().empty())
                pushed = connection->sqliteError();
            destroyTransactionForIdentifier(transaction->identifier());
            failure = writerErrorWithCode(SVWriterErrorDatabase, format(W::kCouldNotBegin, pushed));
            transaction = nullptr;
        }
    }
    if (failure) {
        writerLog().error("Failed to begin transaction for client %{public}@. %{public}@",
                          client->description(), *failure);
        platform::setError(error, *failure);
    } else {
        writerLog().notice(
            "Successfully began transaction for client %{public}@ with identifier %{public}@.",
            client->description(), transaction->identifier());
    }
    return transaction;
}

bool SVDSongvaultWriter::executeUpdate(const std::string& sql, const platform::Array& parameters,
                                       const std::optional<platform::Uuid>& identifier,
                                       const ClientPtr& client, Error* error) {
    auto transaction = transactionOfClient(identifier, client);
    // Waits for a request that is already using this transaction. The lock is declared after the
    // shared pointer and is thus released first, while the transaction surely still exists, even
    // if the map has let go of it meanwhile.
    auto hold = holding(transaction);
    return runUpdate(sql, parameters, identifier, transaction, error);
}

std::optional<bool>
SVDSongvaultWriter::executeUpdateIfFree(const std::string& sql, const platform::Array& parameters,
                                        const std::optional<platform::Uuid>& identifier,
                                        const ClientPtr& client, Error* error) {
    auto transaction = transactionOfClient(identifier, client);
    std::unique_lock<SVDActiveTransaction> hold;
    if (transaction) {
        // Gives nullopt when another request has the transaction, with no error set, so the caller
        // can come back later without blocking its thread. An unknown identifier is not "busy": it
        // goes on to runUpdate and is answered with a bad request.
        hold = std::unique_lock<SVDActiveTransaction>(*transaction, std::try_to_lock);
        if (!hold.owns_lock())
            return std::nullopt;
    }
    return runUpdate(sql, parameters, identifier, transaction, error);
}

// The caller holds the transaction, if there is one.
bool SVDSongvaultWriter::runUpdate(const std::string& sql, const platform::Array& parameters,
                                   const std::optional<platform::Uuid>& identifier,
                                   const TransactionPtr& transaction, Error* error) {
    std::optional<Error> failure;
    // The transaction can be found and still have no connection, when it was ended between the
    // lookup and the lock. Both cases are reported as an update without a transaction. Asking for
    // the connection also restarts the idle time that the watchdog measures.
    auto connection = transaction ? transaction->connection() : nullptr;
    if (!connection) {
        failure = writerErrorWithCode(SVWriterErrorBadRequest, format(W::kUpdateWithoutTransaction,
                                                                      identifierText(identifier)));
    } else {
        Error returned;
        if (!guarded([&] { return connection->executeUpdate(sql, parameters, &returned); },
                     &returned)) {
            // returned may already hold the error of the update itself or of a caught exception.
            // The connection is asked only when neither gave one.
            if (returned.domain().empty())
                returned = connection->sqliteError();
            failure =
                writerErrorWithCode(SVWriterErrorDatabase, format(W::kDatabaseError, returned));
        }
    }
    if (failure) {
        writerLog().error("Failed to execute update %{public}@. %{public}@", sql, *failure);
        platform::setError(error, *failure);
        return false;
    }
    writerLog().debug("Successfully executed update %{public}@.", sql);
    return true;
}

platform::Array SVDSongvaultWriter::executeQuery(const std::string& sql,
                                                 const platform::Array& parameters,
                                                 const platform::Dictionary& options,
                                                 const std::optional<platform::Uuid>& identifier,
                                                 const ClientPtr& client, Error* error) {
    platform::Array rows;
    std::optional<Error> failure;
    auto transaction = transactionOfClient(identifier, client);
    // Held until the method returns, so the connection cannot be checked in while rows are still
    // being stepped through.
    auto hold = holding(transaction);
    auto connection = transaction ? transaction->connection() : nullptr;
    if (!connection) {
        failure = writerErrorWithCode(SVWriterErrorBadRequest, format(W::kQueryWithoutTransaction,
                                                                      identifierText(identifier)));
    } else {
        failure = fetchRows(*connection, sql, parameters, options, rows);
    }
    if (failure) {
        writerLog().error("Error executing query: %{public}@. %{public}@", sql, *failure);
        platform::setError(error, *failure);
    } else {
        writerLog().debug("Successfully executed query \"%{public}@\" with %lu rows returned.", sql,
                          uint64_t(rows.size()));
    }
    return rows;
}

bool SVDSongvaultWriter::endTransaction(const std::optional<platform::Uuid>& identifier,
                                        bool commit, const ClientPtr& client, Error* error) {
    writerLog().notice(commit ? "Committing transaction %{public}@"
                              : "Rolling back transaction %{public}@",
                       identifierText(identifier));
    // A transaction of another process is answered just like one that does not exist, so the reply
    // does not reveal that the identifier is in use.
    auto transaction = transactionOfClient(identifier, client);
    if (!transaction) {
        platform::setError(error, writerErrorWithCode(
                                      SVWriterErrorBadRequest,
                                      format(W::kTransactionNotFound, identifierText(identifier))));
        return false;
    }
    std::optional<Error> failure;
    // Taken before the connection is read: a request in progress finishes first, and of two
    // callers ending the same transaction the second finds the connection gone.
    transaction->lock();
    auto connection = transaction->connection();
    if (!connection) {
        // Ended meanwhile by another caller.
        failure = writerErrorWithCode(SVWriterErrorBadRequest,
                                      format(W::kTransactionNotFound, identifierText(identifier)));
    } else if (!connection->isInTransaction()) {
        writerLog().error("Warning: Tried to end non-existent transaction for local connection.");
    } else {
        Error raised;
        if (!guarded([&] { return connection->popToRootTransactionAndCommit(commit); }, &raised)) {
            // Read before the destroy below gives the connection away. An exception's error is
            // preferred, then the connection's, and if both are empty a general "unable to end"
            // error is made, so a failed end is always reported with an error.
            Error reported = raised.domain().empty() ? connection->sqliteError() : raised;
            failure = reported.domain().empty()
                          ? writerErrorWithCode(
                                SVWriterErrorDatabase,
                                format(W::kUnableToEnd, identifierText(identifier), "(null)"))
                          : reported;
        }
        // Done after a failed commit or rollback too. The client cannot retry with the same
        // identifier; it has to begin a new transaction, and the connection is free for others.
        destroyTransactionForIdentifier(transaction->identifier());
    }
    transaction->unlock();
    if (failure) {
        platform::setError(error, *failure);
        return false;
    }
    return true;
}

void SVDSongvaultWriter::performDatabaseOperation(uint64_t type, const LibraryPtr& library,
                                                  std::optional<platform::Dictionary> attributes,
                                                  platform::Dictionary options,
                                                  const ClientPtr& client,
                                                  OperationCompletion completion) {
    // An unknown type is answered at once, on the caller's thread and before this method returns.
    // Otherwise completion is called from the operation's completion block.
    auto operation = SVDDatabaseOperation::databaseOperationForType(type, library, this);
    if (!operation) {
        completion(false, writerErrorWithCode(SVWriterErrorNoOperation,
                                              format(W::kNoOperationForType, type)));
        return;
    }
    // Has to be read before options is moved into the operation below, after which the dictionary
    // no longer holds the caller's values.
    const bool serially =
        platform::getOr<bool>(options, medialib::SVDatabaseOperationOptionEnqueueSerially, false);
    operation->setOriginatingClient(client);
    operation->setOptions(std::move(options));
    operation->setAttributes(std::move(attributes));
    operation->setName(operation->description());
    // The block is stored in the operation, so it captures a weak pointer; a strong one would keep
    // the operation alive for good. The name is copied as text because the client may be null.
    std::weak_ptr<SVDDatabaseOperation> weak = operation;
    const std::string name = client ? client->name() : std::string("(null)");
    operation->setCompletionBlock([weak, name, completion = std::move(completion)] {
        auto done = weak.lock();
        // With the operation already gone there is no result to read, but the caller is still
        // answered, with false and no error.
        if (!done)
            return completion(false, std::nullopt);
        auto error = done->error();
        // Cancelled before it ran: it has no result of its own.
        if (!done->success() && !error && done->isCancelled())
            error = writerErrorWithCode(SVWriterErrorCancelled, W::kOperationCancelled);
        if (error)
            writerLog().error("Error executing database operation for %{public}@: %{public}@", name,
                              *error);
        else
            writerLog().debug("Successfully executed database operation %{public}@ for process "
                              "%{public}@",
                              done->description(), name);
        completion(done->success(), error);
    });
    writerLog().notice(serially ? "Enqueueing %{public}@'s database operation to the service's "
                                  "serial queue: %{public}@"
                                : "Enqueueing %{public}@'s database operation to the service's "
                                  "concurrent queue: %{public}@",
                       name, operation->description());
    (serially ? serialQueue_ : concurrentQueue_)->addOperation(operation);
}

void SVDSongvaultWriter::cancelActiveTransactionForClient(const ClientPtr& client) {
    if (!client)
        return;
    writerLog().notice(
        "Cleaning up any remaining transactions for ended process %{public}@ (process ID = %d)",
        client->name(), int(client->processID()));
    // Operations are cancelled before the transactions are rolled back, so queued work of the
    // ended process is stopped first. Both queues are searched, and operations without an
    // originating client are left alone.
    for (const auto* queue : {&concurrentQueue_, &serialQueue_})
        for (const auto& queued : (*queue)->operations()) {
            auto operation = std::dynamic_pointer_cast<SVDDatabaseOperation>(queued);
            if (operation && operation->originatingClient() &&
                operation->originatingClient()->isSameProcess(*client))
                operation->cancel();
        }
    std::vector<platform::Uuid> identifiers;
    {
        // Only the identifiers are gathered under the lock. endTransaction takes mapMutex_ itself
        // and removes entries from the map, so calling it inside this loop would deadlock on the
        // mutex and upset the iteration.
        std::lock_guard<std::mutex> lock(mapMutex_);
        for (const auto& [identifier, transaction] : transactions_)
            if (transaction->client() && transaction->client()->isSameProcess(*client))
                identifiers.push_back(identifier);
    }
    // Every one of them: one left open would keep its connection (the writer, say) forever.
    for (const auto& identifier : identifiers) {
        // A rollback that fails is logged and the loop goes on, so one bad transaction does not
        // keep the others open.
        Error error;
        if (!endTransaction(identifier, false, client, &error))
            writerLog().error("Could not roll back %{public}@: %{public}@", identifier, error);
    }
}

void SVDSongvaultWriter::cancelAllActiveTransactions() {
    writerLog().notice("Cancelling all active transactions.");
    // Takes in every entry, terminable or not, including those the library began itself. For the
    // latter destroyTransaction just forgets the connection and does not check it in.
    terminate(allTransactions(),
              writerErrorWithCode(SVWriterErrorTerminated, W::kCancelledAllTransactions));
}

void SVDSongvaultWriter::cancelAllActiveDatabaseOperationsAndWaitUntilFinished(bool wait) {
    writerLog().notice("Cancelling all active database operations.");
    // Both queues are cancelled before either is waited for, so the serial one is not still
    // starting work while the concurrent one drains. Without wait the method returns with
    // operations possibly still running.
    concurrentQueue_->cancelAllOperations();
    serialQueue_->cancelAllOperations();
    if (!wait)
        return;
    concurrentQueue_->waitUntilAllOperationsAreFinished();
    serialQueue_->waitUntilAllOperationsAreFinished();
}

void SVDSongvaultWriter::reset() {
    cancelAllActiveTransactions();
    cancelAllActiveDatabaseOperationsAndWaitUntilFinished(true);
    // The map is cleared after both queues have drained, so an entry registered between the first
    // cancel and the end of the wait does not survive the reset. The lock is taken only now
    // because the two calls above need mapMutex_ themselves.
    std::lock_guard<std::mutex> lock(mapMutex_);
    transactions_.clear();
}

void SVDSongvaultWriter::collectDiagnostic(SVDMutableDiagnostic& diagnostic) {
    diagnostic.setWriterSuspended(isSuspended());
    std::vector<SVDDescribed> active;
    // As with the operations, each closure shares ownership of its transaction, and the
    // description shows the state at the time it is asked for.
    for (const auto& transaction : allTransactions())
        active.push_back([transaction] { return transaction->description(); });
    diagnostic.setActiveTransactions(std::move(active));
    diagnostic.setEnqueuedConcurrentOperations(describedOperations(*concurrentQueue_));
    diagnostic.setEnqueuedSerialOperations(describedOperations(*serialQueue_));
}

void SVDSongvaultWriter::setSuspended(bool suspended) {
    {
        // The mutex covers the flag alone and is released before the queues are called. The flag
        // is what isSuspended reports; the queues are switched separately, one after the other.
        std::lock_guard<std::mutex> lock(stateMutex_);
        suspended_ = suspended;
    }
    concurrentQueue_->setSuspended(suspended);
    serialQueue_->setSuspended(suspended);
}

bool SVDSongvaultWriter::isSuspended() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return suspended_;
}

void SVDSongvaultWriter::setTransactionTimeout(double seconds) {
    {
        // The scope ends before setUpWatchdog, which reads the timeout through
        // transactionTimeout() and would lock the same non-recursive mutex again. A value of zero
        // or less leaves an existing timer running, and watchdogFired then returns without doing
        // anything.
        std::lock_guard<std::mutex> lock(stateMutex_);
        timeout_ = seconds;
    }
    if (seconds > 0)
        setUpWatchdog();
}

double SVDSongvaultWriter::transactionTimeout() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return timeout_;
}

void SVDSongvaultWriter::setDelegate(std::weak_ptr<SVDSongvaultWriterDelegate> delegate) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<SVDSongvaultWriterDelegate> SVDSongvaultWriter::delegate() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // The caller gets a strong pointer, or null if the delegate is gone, so the delegate stays
    // alive through a call that is made after the mutex has been released.
    return delegate_.lock();
}

static void appendOperations(std::string& out, const char* heading,
                             const platform::dispatch::JXOperationQueue& queue) {
    out += heading;
    const auto operations = queue.operations();
    if (operations.empty()) {
        out += "(None)\n";
        return;
    }
    // Two operations described as A and B come out as "(A, B)" and a line break; an empty queue
    // was already written as "(None)".
    std::string list = "(";
    for (size_t i = 0; i < operations.size(); ++i)
        list += (i ? ", " : "") + operations[i]->description();
    out += list + ")\n";
}

std::string SVDSongvaultWriter::description() const {
    std::string out = "Songvault Daemon State at " +
                      platform::Date::fromSystemClock(platform::Clock::wallNow()).iso8601() + "\n";
    out += "Active Transactions:\n";
    // A snapshot, so no map lock is held while each transaction describes itself and takes its own
    // connection mutex.
    const auto transactions = allTransactions();
    if (transactions.empty())
        out += "(None)\n";
    for (const auto& transaction : transactions)
        out += transaction->description() + "\n";
    appendOperations(out, "Enqueued concurrent operations:\n", *concurrentQueue_);
    appendOperations(out, "Enqueued serial operations:\n", *serialQueue_);
    return out;
}

SVDSongvaultWriter::TransactionPtr
SVDSongvaultWriter::transactionForIdentifier(const platform::Uuid& identifier) const {
    std::lock_guard<std::mutex> lock(mapMutex_);
    auto it = transactions_.find(identifier);
    return it == transactions_.end() ? nullptr : it->second;
}

SVDSongvaultWriter::TransactionPtr
SVDSongvaultWriter::transactionOfClient(const std::optional<platform::Uuid>& identifier,
                                        const ClientPtr& client) const {
    // Null covers a missing identifier, an unknown one, and a transaction of another process. One
    // that the library began has no client and never matches, so clients cannot run statements in
    // it or end it.
    if (!identifier)
        return nullptr;
    auto transaction = transactionForIdentifier(*identifier);
    if (!transaction || !transaction->client() || !client ||
        !transaction->client()->isSameProcess(*client))
        return nullptr;
    return transaction;
}

void SVDSongvaultWriter::registerTransaction(const TransactionPtr& transaction) {
    std::lock_guard<std::mutex> lock(mapMutex_);
    transactions_[transaction->identifier()] = transaction;
}

void SVDSongvaultWriter::unregisterTransaction(const TransactionPtr& transaction) {
    std::lock_guard<std::mutex> lock(mapMutex_);
    transactions_.erase(transaction->identifier());
}

std::vector<SVDSongvaultWriter::TransactionPtr> SVDSongvaultWriter::allTransactions() const {
    std::vector<TransactionPtr> all;
    // The entries are copied as shared pointers under the lock. Callers can then lock, describe or
    // destroy transactions without holding mapMutex_, which destroying needs for itself.
    std::lock_guard<std::mutex> lock(mapMutex_);
    for (const auto& entry : transactions_)
        all.push_back(entry.second);
    return all;
}

// Check-in rolls back what the connection still has open, so the next holder starts clean.
// The library's own transactions only leave the map: their connection is the library's, in
// use on its thread, and checking it in here would hand it to a second holder.
void SVDSongvaultWriter::destroyTransaction(const TransactionPtr& transaction) {
    // Removed from the map first, so no new request can find the transaction while its connection
    // is on the way back. A request that had found it earlier gets a null connection once the next
    // line has run.
    unregisterTransaction(transaction);
    auto connection = transaction->relinquishConnection();
    if (connection && transaction->client())
        transaction->library()->connectionPool().checkInDatabaseConnection(connection);
    // The delegate is called with neither mutex held, so it may call back into the writer. It is
    // told also when there was no connection left to return.
    if (auto d = delegate())
        d->songvaultWriterDidDestroyTransaction(*this, transaction);
}

void SVDSongvaultWriter::destroyTransactionForIdentifier(const platform::Uuid& identifier) {
    // Looked up again because another caller may have destroyed it in the meantime. In that case
    // the delegate is still notified, with a null transaction, so its method must cope with one.
    if (auto transaction = transactionForIdentifier(identifier))
        return destroyTransaction(transaction);
    writerLog().error("Warning: Attempted to destroy non-existent transaction. Possible deadlock.");
    if (auto d = delegate())
        d->songvaultWriterDidDestroyTransaction(*this, nullptr);
}

void SVDSongvaultWriter::terminate(const std::vector<TransactionPtr>& transactions,
                                   const Error& error) {
    for (const auto& transaction : transactions) {
        {
            // Not while one of its requests uses the connection.
            std::lock_guard<SVDActiveTransaction> hold(*transaction);
            // Runs under the transaction's lock, so the delegate hears of the destruction while
            // the lock is held. The termination notice below comes after it is released, and
            // carries the reason.
            destroyTransactionForIdentifier(transaction->identifier());
        }
        if (auto d = delegate())
            d->songvaultWriterTerminatedTransaction(*this, transaction, error);
    }
}

void SVDSongvaultWriter::libraryDidBeginTransaction(const LibraryPtr& library,
                                                    medialib::SV3DatabaseConnection& connection) {
    // A transaction that a client began is already in the map, because createNewTransaction put
    // its identifier on the connection. Just one that the library began itself goes on to be
    // registered here.
    const auto& identifier = connection.currentTransactionID();
    if (identifier && transactionForIdentifier(*identifier))
        return;
    auto transaction =
        std::make_shared<SVDActiveTransaction>(library, connection.shared_from_this(), nullptr);
    // The library is using this connection on its own thread, so the watchdog must not end the
    // transaction for being idle.
    transaction->setTerminable(false);
    registerTransaction(transaction);
}

void SVDSongvaultWriter::unregisterServiceOriginatedTransactionWithConnection(
    medialib::SV3DatabaseConnection& connection) {
    const auto& identifier = connection.currentTransactionID();
    if (!identifier)
        return;
    auto transaction = transactionForIdentifier(*identifier);
    // A transaction with a client is left in place; it ends through endTransaction or terminate.
    // The missing client is what marks the library's own.
    if (transaction && !transaction->client()) {
        // The connection stays with the library.
        transaction->relinquishConnection();
        unregisterTransaction(transaction);
    }
}

void SVDSongvaultWriter::setUpWatchdog() {
    // An earlier timer is cancelled first, so a changed timeout does not leave two of them firing.
    tearDownWatchdog();
    const double timeout = transactionTimeout();
    auto timer = platform::dispatch::TimerSource::create(timerQueue_);
    timer->setEventHandler([this] { watchdogFired(); });
    const auto interval = std::chrono::duration_cast<platform::Clock::Duration>(
        std::chrono::duration<double>(timeout));
    // The timeout is also the interval of the checks, so an idle transaction can last nearly twice
    // as long. With 60 seconds and checks at 60 and 120, one last used at second 1 has been idle
    // for 59 at the first check and is kept, then for 119 at the second and is ended.
    timer->setTimer(interval, interval);
    timer->resume();
    std::lock_guard<std::mutex> lock(stateMutex_);
    watchdog_ = std::move(timer);
}

void SVDSongvaultWriter::tearDownWatchdog() {
    std::shared_ptr<platform::dispatch::TimerSource> timer;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Moving the pointer out leaves watchdog_ null, so a second call finds nothing to do. The
        // timer is cancelled outside the lock, because its handler takes stateMutex_ when it reads
        // the timeout.
        timer = std::move(watchdog_);
    }
    if (timer)
        timer->cancel();
}

bool SVDSongvaultWriter::shouldWatchdogTransaction(const SVDActiveTransaction& transaction) const {
    // All four conditions must hold. The comparison is strict, so with a timeout of 30 seconds a
    // transaction idle for exactly 30 is kept. One that an operation is using, or that was begun
    // as not terminable, is left alone however long it has been idle.
    return nowSinceReference() - transaction.lastUsedTime() > transactionTimeout() &&
           !transaction.inUseByOperation() &&
           !platform::prefs::getAppBooleanValue("SongvaultWatchdogDisabled",
                                                kSVSongvaultPreferencesDomain) &&
           transaction.terminable();
}

void SVDSongvaultWriter::watchdogFired() {
    // The timer keeps running after the timeout has been set to zero or less, and without this
    // check each transaction with any idle time at all would count as expired.
    if (transactionTimeout() <= 0)
        return;
    std::vector<TransactionPtr> expired;
    for (const auto& transaction : allTransactions()) {
        if (!shouldWatchdogTransaction(*transaction))
            continue;
        writerLog().error("** WARNING ** Writer daemon transaction was watchdogged for %{public}@. "
                          "Forcing return of connection. %{public}@",
                          transaction->client() ? transaction->client()->name()
                                                : std::string("<Unknown>"),
                          transaction->description());
        expired.push_back(transaction);
    }
    if (expired.empty())
        return;
    // Done after the whole scan, since terminate may wait for a transaction's lock and calls the
    // delegate. A request still in progress finishes before its connection is taken.
    terminate(expired, writerErrorWithCode(SVWriterErrorTerminated, W::kTerminatedForInactivity));
}

} // namespace songvaultd
