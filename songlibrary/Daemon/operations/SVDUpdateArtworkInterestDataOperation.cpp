/*
 * Replaces the interest data of the artwork row that matches a token. verifyAttributes() checks
 * the token and the data, and run() then reads both without checking again, so the check must have
 * passed first. A failed update and a database exception both end as a failed operation.
 */
#include "songlibrary/Daemon/operations/SVDUpdateArtworkInterestDataOperation.h"

#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseException.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/service/SVWriterError.h"

namespace songvaultd {

using platform::Error;
namespace medialib = platform::medialib;

// The base class's checks come first, and its error stands if they fail. The data key must be
// present even when clearing: an explicit null is accepted, while an absent key or another type is
// rejected, so forgetting the data cannot wipe what is stored.
bool SVDUpdateArtworkInterestDataOperation::verifyAttributes(Error* error) {
    if (!SVDDatabaseOperation::verifyAttributes(error))
        return false;
    const auto* token = platform::get<std::string>(
        *attributes(), medialib::SVDatabaseOperationAttributeArtworkTokenKey);
    auto data = attributes()->find(medialib::SVDatabaseOperationAttributeArtworkInterestDataKey);
    const bool valid = token && !token->empty() && data != attributes()->end() &&
                       (data->second.isData() || data->second.isNull());
    if (!valid)
        platform::setError(
            error, writerErrorWithCode(SVWriterErrorMissingAttributes,
                                       "SVDUpdateArtworkInterestDataOperation requires an "
                                       "artworkToken attribute and an artwork interest data blob"));
    return valid;
}

void SVDUpdateArtworkInterestDataOperation::run(medialib::SV3DatabaseConnection& connection) {
    const auto& token = *platform::get<std::string>(
        *attributes(), medialib::SVDatabaseOperationAttributeArtworkTokenKey);
    // The value is bound as it stands, so the null object becomes the SQL NULL that clears the
    // column.
    const auto& data =
        attributes()->find(medialib::SVDatabaseOperationAttributeArtworkInterestDataKey)->second;
    try {
        Error error;
        const bool ok =
            connection.executeUpdate("UPDATE artwork SET interest_data = ? WHERE artwork_token = ?",
                                     {data, platform::Value(token)}, &error);
        if (!ok)
            medialib::SVLogForCategory(medialib::SVLogCategoryWriter)
                .error("Failed to save interest data to database for artwork_token %{public}@ "
                       "with error: %{public}@",
                       token, error);
        // An error with no domain was never filled in and is passed on as no error at all.
        finishWith(ok, error.domain().empty() ? std::nullopt : std::optional<Error>(error));
    } catch (const medialib::SV3DatabaseException& e) {
        failWithDatabaseException(e.description(),
                                  "[SVDUpdateArtworkInterestDataOperation] Exception while "
                                  "updating artwork interest data: ");
    }
}

} // namespace songvaultd
