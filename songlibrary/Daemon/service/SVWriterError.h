/*
 * Holds the codes and wording for the writer's errors, and one function that joins a code and a
 * text into an Error. Nothing in the types ties a text to its code: the number above each group
 * says which code belongs to it, and the caller must pair them. Several texts share a code, so a
 * code such as 200 does not by itself tell which refusal occurred. Placeholders have to be filled
 * before the text reaches writerErrorWithCode.
 */
#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <optional>
#include <string>

// The writer's error domain, shared by the daemon and its clients: every code and its words.
// Words with "%@" are formats; the daemon fills them in.
namespace songvaultd {

inline constexpr const char* SVWriterErrorDomain = "SVWriterErrorDomain";

// The values are written out because both sides compare them as numbers, so an existing one must
// not be renumbered.
enum SVWriterErrorCode : int64_t {
    // Zero is a real error in this domain, so a code of 0 must not be read as success.
    SVWriterErrorNotLocked = 0,
    SVWriterErrorNoConnection = 100,
    SVWriterErrorBadRequest = 200,
    SVWriterErrorDatabase = 300,
    SVWriterErrorDatabaseException = 301,
    SVWriterErrorCancelled = 400,
    SVWriterErrorMissingAttributes = 500,
    SVWriterErrorNoOperation = 600,
    SVWriterErrorTerminated = 900,
    SVWriterErrorAlreadyLocked = 1000,
};

namespace SVWriterWords {
// 0
inline constexpr const char* kNotLocked = "Database is not currently locked.";
// 100
inline constexpr const char* kNoWriterConnection =
    "Could not obtain writer connection for database.";
// 200
inline constexpr const char* kUpdateWithoutTransaction =
    "Attempted to execute update without a valid transaction (transaction ID = %@). You must "
    "start a transaction first before executing an update.";
inline constexpr const char* kQueryWithoutTransaction =
    "Attempted to execute query without a valid transaction (transaction ID = %@). You must be "
    "within an existing transaction first before executing a query.";
inline constexpr const char* kTransactionNotFound =
    "A connection with the transaction ID %@ could not be found.";
inline constexpr const char* kNoDatabasePath =
    "No database path provided to start the transaction.";
inline constexpr const char* kSerializationFailed = "Failed to serialize fetched query data.";
// This text and the next two take two arguments each, in the order of their placeholders.
inline constexpr const char* kNoTable = "no table for %@ / %@";
inline constexpr const char* kNoColumn = "no column for %@ / %@";
inline constexpr const char* kNoPidColumn = "no pidColumn for %@ / %@";
// 200, ours: a path the daemon will not open for a client.
inline constexpr const char* kPathOutsideMediaLibrary =
    "Database path is outside the media library.";
// 300
inline constexpr const char* kCouldNotBegin = "Could not begin transaction. %@";
inline constexpr const char* kDatabaseError = "Database Error: %@";
inline constexpr const char* kFetchingRows = "Database error while fetching rows: %@";
// The transaction ID comes first, then the detail of the failure.
inline constexpr const char* kUnableToEnd = "Unable to end transaction with ID %@. %@";
// 301
inline constexpr const char* kTruncationFailed = "failed to truncate database files";
// 400
inline constexpr const char* kOperationCancelled = "Operation cancelled.";
inline constexpr const char* kCancelledByService =
    "Operation was cancelled by the media library service.";
// 500
inline constexpr const char* kMissingAttributes = "Missing attributes for operation type: %@";
// 600
inline constexpr const char* kNoOperationForType = "No operation exists for operation type: %lu";
inline constexpr const char* kNoLibraryReference = "Operation does not have library reference.";
inline constexpr const char* kNoTransactionSet = "Operation does not have a transaction set.";
// 900
inline constexpr const char* kCancelledAllTransactions =
    "The media library service cancelled all active database transactions.";
inline constexpr const char* kTerminatedForInactivity =
    "Media library database transaction was terminated due to inactivity.";
// 1000
inline constexpr const char* kAlreadyLocked = "Database is already locked. (Reason = %@)";
} // namespace SVWriterWords

// The code with its words as the only detail; no details when there are no words.
inline platform::Error writerErrorWithCode(int64_t code,
                                           const std::optional<std::string>& description) {
    // Only an absent description leaves the details out; an empty string still counts as one.
    if (!description)
        return platform::Error(SVWriterErrorDomain, code);
    // The text is used as it stands. Code 400 with kOperationCancelled needs no preparation, while
    // kTransactionNotFound passed directly would show its "%@" to the reader.
    return platform::Error::withDescription(SVWriterErrorDomain, code, *description);
}

} // namespace songvaultd
