/*
 * Carries out one numbered write request from lookup to result. The factory finds the number in a
 * table and builds the matching subclass; main then checks the request, finds or begins a
 * transaction, and hands its connection to the subclass's run under the transaction's lock. The
 * outcome sits in success_ and error_, and ending an own transaction reads success_ to choose
 * commit or rollback, so run must record its outcome before it returns. Client and options have to
 * be set before the transaction is first asked for, since it is chosen once and kept.
 */
#include "songlibrary/Daemon/operations/SVDDatabaseOperation.h"

#include "platform/log/Format.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseException.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/operations/SVDBulkStatementExecutionOperation.h"
#include "songlibrary/Daemon/operations/SVDProcessDownloadedAssetsOperation.h"
#include "songlibrary/Daemon/operations/SVDRemovePlaylistsOperation.h"
#include "songlibrary/Daemon/operations/SVDRemoveTracksOperation.h"
#include "songlibrary/Daemon/operations/SVDSetValuesForPropertiesOperation.h"
#include "songlibrary/Daemon/operations/SVDTestDatabaseOperation.h"
#include "songlibrary/Daemon/operations/SVDUpdateArtworkInterestDataOperation.h"
#include "songlibrary/Daemon/operations/SVDUpdateGlimraIndexOperation.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "songlibrary/Daemon/service/SVWriterError.h"
#include "songlibrary/Daemon/writer/SVDActiveTransaction.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriter.h"

#include <array>
#include <cstdio>

namespace songvaultd {

using platform::Error;
using platform::log::format;
namespace medialib = platform::medialib;
namespace W = SVWriterWords;

namespace {

const platform::log::Logger& operationLog() {
    return medialib::SVLogForCategory(medialib::SVLogCategoryWriter);
}

using Factory = std::shared_ptr<SVDDatabaseOperation> (*)(SVDDatabaseOperation::LibraryPtr,
                                                          SVDSongvaultWriter*);

// Each instantiation has the signature of Factory, so its address can sit in the table. T needs a
// constructor taking the library and the writer that make_shared can reach.
template <class T>
std::shared_ptr<SVDDatabaseOperation> make(SVDDatabaseOperation::LibraryPtr library,
                                           SVDSongvaultWriter* writer) {
    return std::make_shared<T>(std::move(library), writer);
}

struct OperationType {
    uint32_t type;
    const char* name;
    Factory factory;
};

// The client protocol's numbers, in order.
constexpr std::array<OperationType, 8> kOperationTypes = {{
    {1, "Test Operation", &make<SVDTestDatabaseOperation>},
    {2, "SVDatabaseOperationTypeSetValuesForProperties", &make<SVDSetValuesForPropertiesOperation>},
    {3, "SVDatabaseOperationTypeBulkStatementExecution", &make<SVDBulkStatementExecutionOperation>},
    {4, "SVDatabaseOperationTypeRemoveTracks", &make<SVDRemoveTracksOperation>},
    {5, "SVDatabaseOperationTypeUpdateGlimraIndex", &make<SVDUpdateGlimraIndexOperation>},
    {6, "SVDatabaseOperationTypeUpdateArtworkInterestData",
     &make<SVDUpdateArtworkInterestDataOperation>},
    {7, "SVDatabaseOperationTypeRemovePlaylists", &make<SVDRemovePlaylistsOperation>},
    {8, "SVDProcessDownloadedAssetsOperation", &make<SVDProcessDownloadedAssetsOperation>},
}};

// The 64-bit number is compared without narrowing, so 4294967297 matches nothing instead of
// passing as type 1. Numbers outside the table, 0 included, give null.
const OperationType* operationType(uint64_t type) {
    for (const auto& entry : kOperationTypes)
        if (entry.type == type)
            return &entry;
    return nullptr;
}

// An identifier sent as one, or as its text.
std::optional<platform::Uuid> identifierOption(const platform::Dictionary& options) {
    auto it = options.find(medialib::SVDatabaseOperationOptionTransactionIdentifierKey);
    if (it == options.end())
        return std::nullopt;
    if (it->second.isUuid())
        return it->second.asUuid();
    if (it->second.isString())
        return platform::Uuid::parse(it->second.asString());
    // A value of another kind counts as no identifier, and transaction() then begins one of the
    // operation's own.
    return std::nullopt;
}

} // namespace

std::shared_ptr<SVDDatabaseOperation>
SVDDatabaseOperation::databaseOperationForType(uint64_t type, LibraryPtr library,
                                               SVDSongvaultWriter* writer) {
    const auto* entry = operationType(type);
    return entry ? entry->factory(std::move(library), writer) : nullptr;
}

std::string SVDDatabaseOperation::typeName(uint64_t type) {
    const auto* entry = operationType(type);
    return entry ? entry->name : "<Unknown Write Operation Type>";
}

SVDDatabaseOperation::SVDDatabaseOperation(LibraryPtr library, SVDSongvaultWriter* writer)
    : writer_(writer), library_(std::move(library)) {}

SVDDatabaseOperation::~SVDDatabaseOperation() {
    // Only when main stopped short; a finished run has ended its transaction already.
    success_ = false;
    endOwnTransaction();
}

void SVDDatabaseOperation::setOriginatingClient(std::shared_ptr<SVDClient> client) {
    originatingClient_ = std::move(client);
}

void SVDDatabaseOperation::setAttributes(std::optional<platform::Dictionary> attributes) {
    attributes_ = std::move(attributes);
}

std::string SVDDatabaseOperation::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return format("<%@ %@ operationType = %@, attributes = %@>", std::string(className()),
                  std::string(address), operationTypeDescription(),
                  attributes_ ? platform::Value(*attributes_).description() : "(null)");
}

// Once set, the same transaction is returned even if the options change. When none could be begun
// the pointer stays null and the next call tries again.
std::shared_ptr<SVDActiveTransaction> SVDDatabaseOperation::transaction() {
    if (!transaction_) {
        // Only the client's own: another client's identifier reads as unknown, as it does for
        // the writer's other requests.
        const auto identifier = identifierOption(options_);
        auto named =
            identifier && writer_ ? writer_->transactionForIdentifier(*identifier) : nullptr;
        // With no originating client set, a named transaction is not taken up. One that is taken
        // up leaves beganNewTransaction_ false, so endOwnTransaction neither commits it nor rolls
        // it back and the client keeps control of it.
        if (named && named->client() && originatingClient_ &&
            named->client()->isSameProcess(*originatingClient_))
            transaction_ = named;
        else
            beginOwnTransaction();
    }
    if (transaction_)
        transaction_->updateLastUsed();
    return transaction_;
}

bool SVDDatabaseOperation::beginOwnTransaction() {
    if (!writer_)
        return false;
    const bool readOnly =
        platform::getOr<bool>(options_, medialib::SVDatabaseOperationOptionReadOnlyKey, false);
    Error error;
    // Begun in the daemon client's name; endOwnTransaction names the same client when it ends it.
    transaction_ = writer_->beginTransactionForLibrary(
        library_, SVDClient::daemonClient(), readOnly ? uint64_t(SVTransactionOptionReadOnly) : 0,
        &error);
    if (!transaction_) {
        operationLog().error("Error creating new transaction for operation %{public}@. %{public}@",
                             description(), error);
        error_ = error;
        return false;
    }
    transaction_->setInUseByOperation(true);
    beganNewTransaction_ = true;
    return true;
}

// Before the client hears of the result: a success is only answered once it is saved.
void SVDDatabaseOperation::endOwnTransaction() {
    if (!beganNewTransaction_ || !transaction_ || !writer_)
        return;
    // Cleared before the end is tried, so a failed end is not tried again from the destructor.
    beganNewTransaction_ = false;
    Error error;
    if (!writer_->endTransaction(transaction_->identifier(), success_, SVDClient::daemonClient(),
                                 &error)) {
        operationLog().error("Failed to end transaction for operation %{public}@. %{public}@",
                             description(), error);
        // A failed commit turns the success into a failure with the commit's error. After a failed
        // rollback the error already recorded stays, as it tells why the work failed.
        if (success_) {
            success_ = false;
            error_ = error;
        }
    }
    transaction_.reset();
}

// The order matters: transaction() may begin one, so it comes last, and a request without
// attributes or library leaves nothing to roll back.
bool SVDDatabaseOperation::verifyAttributes(Error* error) {
    std::optional<Error> failure;
    if (!attributes_)
        failure = writerErrorWithCode(SVWriterErrorMissingAttributes,
                                      format(W::kMissingAttributes, operationTypeDescription()));
    else if (!library_)
        failure = writerErrorWithCode(SVWriterErrorNoOperation, W::kNoLibraryReference);
    else if (!transaction())
        failure = writerErrorWithCode(SVWriterErrorNoOperation, W::kNoTransactionSet);
    if (failure)
        platform::setError(error, *failure);
    return !failure;
}

void SVDDatabaseOperation::main() {
    Error error;
    if (!verifyAttributes(&error)) {
        finishWith(false, error);
        // A subclass check can fail after the base check has begun a transaction, so this path has
        // to end it too. success_ is false by now, which makes it a rollback.
        endOwnTransaction();
        return;
    }
    // The local copy keeps the transaction alive while the guard below holds its lock, whatever
    // happens to the member.
    auto transaction = transaction_;
    auto connection = transaction->connection();
    if (!connection) {
        // Ended by its client or the watchdog meanwhile.
        finishWith(false, writerErrorWithCode(SVWriterErrorNoOperation, W::kNoTransactionSet));
    } else {
        std::lock_guard<SVDActiveTransaction> hold(*transaction);
        try {
            run(*connection);
        } catch (const medialib::SV3DatabaseException& e) {
            failWithDatabaseException(e.description());
        }
    }
    // Placed after the block above, so the guard has released the lock before the transaction is
    // ended.
    endOwnTransaction();
}

// An error passed along with success is dropped, and one left from before is cleared.
void SVDDatabaseOperation::finishWith(bool success, std::optional<Error> error) {
    success_ = success;
    error_ = success ? std::nullopt : std::move(error);
}

// main calls this for a database exception that leaves run. The prefix goes only to the log; the
// error holds the message alone, so the description "disk full" becomes "*** Database Exception:
// disk full".
void SVDDatabaseOperation::failWithDatabaseException(const std::string& description,
                                                     const std::string& logPrefix) {
    const std::string message = format("*** Database Exception: %@", description);
    const std::string prefix =
        logPrefix.empty() ? "[" + std::string(className()) + "] " : logPrefix;
    operationLog().notice("%{public}@%{public}@", prefix, message);
    finishWith(false, writerErrorWithCode(SVWriterErrorDatabaseException, message));
}

// On true the failure is already recorded and run only has to return, after which main rolls back
// an own transaction.
bool SVDDatabaseOperation::failIfCancelled() {
    if (!isCancelled())
        return false;
    finishWith(false, writerErrorWithCode(SVWriterErrorCancelled, W::kOperationCancelled));
    return true;
}

} // namespace songvaultd
