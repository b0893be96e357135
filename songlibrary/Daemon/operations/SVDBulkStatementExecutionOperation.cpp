/*
 * Checks and runs a client's list of SQL statements on the connection it is given. Verification
 * settles the shape of the whole list before anything runs, and execution relies on that by
 * reading each entry without further checks. The run ends with success after the last statement,
 * or without it at the first failure, cancellation or database exception.
 */
#include "songlibrary/Daemon/operations/SVDBulkStatementExecutionOperation.h"

#include "platform/log/Format.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseException.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "songlibrary/Daemon/service/SVWriterError.h"

namespace songvaultd {

using platform::Error;
namespace medialib = platform::medialib;

namespace {

// Null both when the key is absent and when its value isn't an array; verifyAttributes() tells the
// two apart with its own lookup.
const platform::Array* statementsOf(const platform::Dictionary& attributes) {
    return platform::get<platform::Array>(attributes,
                                          medialib::SVDatabaseOperationAttributeStatementsKey);
}

// The SQL text is required. Parameters may be left out, but if present they must be an array.
bool isStatement(const platform::Value& value) {
    const auto* statement = value.getIf<platform::Dictionary>();
    if (!statement || !platform::get<std::string>(*statement, medialib::SVDatabaseStatementSQLKey))
        return false;
    auto parameters = statement->find(medialib::SVDatabaseStatementParametersKey);
    return parameters == statement->end() || parameters->second.isArray();
}

} // namespace

bool SVDBulkStatementExecutionOperation::verifyAttributes(Error* error) {
    if (!SVDDatabaseOperation::verifyAttributes(error))
        return false;
    auto it = attributes()->find(medialib::SVDatabaseOperationAttributeStatementsKey);
    // An operation with no statements key is accepted and later succeeds without running anything.
    if (it == attributes()->end())
        return true;
    const auto* statements = statementsOf(*attributes());
    bool wellFormed = statements != nullptr;
    // Stops at the first malformed entry, and one is enough to refuse the whole list.
    for (size_t i = 0; wellFormed && i < statements->size(); ++i)
        wellFormed = isStatement((*statements)[i]);
    if (!wellFormed)
        platform::setError(
            error, writerErrorWithCode(SVWriterErrorMissingAttributes,
                                       platform::log::format(SVWriterWords::kMissingAttributes,
                                                             operationTypeDescription())));
    return wellFormed;
}

void SVDBulkStatementExecutionOperation::run(medialib::SV3DatabaseConnection& connection) {
    try {
        executeStatements(connection);
    } catch (const medialib::SV3DatabaseException& e) {
        failWithDatabaseException(e.description());
    }
    // Catches a cancellation that arrives after the loop's last check.
    failIfCancelled();
}

void SVDBulkStatementExecutionOperation::executeStatements(
    medialib::SV3DatabaseConnection& connection) {
    const auto* statements = statementsOf(*attributes());
    for (const auto& value : statements ? *statements : platform::Array{}) {
        const auto& statement = value.asDictionary();
        const auto* parameters =
            platform::get<platform::Array>(statement, medialib::SVDatabaseStatementParametersKey);
        Error error;
        // The dereference depends on isStatement() having found the text, so loosening that check
        // would make this a null dereference.
        if (!connection.executeUpdate(
                *platform::get<std::string>(statement, medialib::SVDatabaseStatementSQLKey),
                parameters ? *parameters : platform::Array{}, &error)) {
            // An error without a domain was not filled in by the call, so the connection's own
            // SQLite error is reported instead.
            finishWith(false, error.domain().empty() ? connection.sqliteError() : error);
            return;
        }
        // Looked at only between statements; one that has started runs to its end.
        if (isCancelled()) {
            finishWith(false, std::nullopt);
            return;
        }
    }
    finishWith(true, std::nullopt);
}

} // namespace songvaultd
