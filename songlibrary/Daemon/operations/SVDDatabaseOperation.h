#pragma once

#include "platform/dispatch/JXOperation.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::medialib {
class SV3DatabaseConnection;
class SV3Tunestack;
} // namespace platform::medialib

namespace songvaultd {

class SVDActiveTransaction;
class SVDClient;
class SVDSongvaultWriter;

// One unit of write work a client asks for by number. It runs in the client's transaction
// when the options name one of the client's, else in one of its own, which it commits when it
// succeeded and rolls back otherwise, before the client is answered.
class SVDDatabaseOperation : public platform::dispatch::JXOperation {
public:
    using LibraryPtr = std::shared_ptr<platform::medialib::SV3Tunestack>;

    // The operation of a type of the table, or none.
    static std::shared_ptr<SVDDatabaseOperation>
    databaseOperationForType(uint64_t type, LibraryPtr library, SVDSongvaultWriter* writer);
    // The type's name of the table, "<Unknown Write Operation Type>" for any other.
    static std::string typeName(uint64_t type);

    ~SVDDatabaseOperation() override;

    virtual uint32_t type() const { return 0; }
    bool success() const { return success_; }
    const std::optional<platform::Error>& error() const { return error_; }
    const LibraryPtr& library() const { return library_; }
    const std::shared_ptr<SVDClient>& originatingClient() const { return originatingClient_; }
    void setOriginatingClient(std::shared_ptr<SVDClient> client);
    const platform::Dictionary& options() const { return options_; }
    void setOptions(platform::Dictionary options) { options_ = std::move(options); }
    const std::optional<platform::Dictionary>& attributes() const { return attributes_; }
    void setAttributes(std::optional<platform::Dictionary> attributes);

    // Found or begun on first use; each call counts as a use for the watchdog.
    std::shared_ptr<SVDActiveTransaction> transaction();
    std::string description() const;

    // Type 5 overrides it: it runs no check and begins no transaction.
    void main() override;

protected:
    // The writer owns the queues the operation runs on, so it outlives the operation.
    SVDDatabaseOperation(LibraryPtr library, SVDSongvaultWriter* writer);

    // The type's work, after its check passed, with the transaction's connection.
    virtual void run(platform::medialib::SV3DatabaseConnection& connection) = 0;
    // The base check; types extend it, calling it first.
    virtual bool verifyAttributes(platform::Error* error);
    virtual const char* className() const = 0;
    std::string operationTypeDescription() const { return typeName(type()); }
    void setSuccess(bool success) { success_ = success; }
    void setError(std::optional<platform::Error> error) { error_ = std::move(error); }
    // Success, or the error of a failure (a failure without one stays without).
    void finishWith(bool success, std::optional<platform::Error> error);
    // Writer error 301 for a damaged file met during the work; the log line starts with
    // `logPrefix` ("[ClassName] " when none).
    void failWithDatabaseException(const std::string& description,
                                   const std::string& logPrefix = "");
    // Writer error 400 when cancelled by now.
    bool failIfCancelled();
    // The run writes in a transaction of its own, which a failure rolls back whole.
    bool runsInOwnTransaction() const { return beganNewTransaction_; }

private:
    bool beginOwnTransaction();
    void endOwnTransaction();

    SVDSongvaultWriter* const writer_;
    const LibraryPtr library_;
    std::shared_ptr<SVDActiveTransaction> transaction_;
    bool beganNewTransaction_ = false;
    bool success_ = false;
    std::shared_ptr<SVDClient> originatingClient_;
    platform::Dictionary options_;
    std::optional<platform::Dictionary> attributes_;
    std::optional<platform::Error> error_;
};

} // namespace songvaultd
