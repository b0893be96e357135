/*
 * Repairs a damaged index by finding the schema statement that creates it, dropping the index,
 * running that statement and refreshing the planner's statistics. The lookup parses just enough of
 * each CREATE INDEX statement to get its name. The steps run on the caller's open handle, and the
 * first failure skips the rest.
 */
#include "songlibrary/Daemon/recovery/SVDIndexIntegrityFault.h"

#include "platform/medialib/SVLog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sqlite3.h>

namespace songvaultd {

using platform::Error;

namespace {

const platform::log::Logger& faultLog() {
    return platform::medialib::SVLogForCategory(platform::medialib::SVLogCategoryGeneral);
}

std::string upper(std::string word) {
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // bytes of non-ASCII text can have as plain char.
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return word;
}

// Strips SQL identifier quoting so that names compare bare: "[song_a]" has 8 characters, and the 6
// from position 1 give "song_a". The length test keeps a lone quote from being taken as both ends.
std::string unquoted(std::string word) {
    if (word.size() >= 2 && (word.front() == '"' || word.front() == '`' || word.front() == '[') &&
        (word.back() == '"' || word.back() == '`' || word.back() == ']'))
        return word.substr(1, word.size() - 2);
    return word;
}

} // namespace

SVDIndexIntegrityFault::SVDIndexIntegrityFault(std::string indexName,
                                               std::vector<std::string> indexStatements)
    : indexName_(std::move(indexName)), indexStatements_(std::move(indexStatements)) {}

std::string SVDIndexIntegrityFault::indexNameOfStatement(const std::string& statement) {
    size_t at = 0;
    // Each call moves the shared position on, so the order of calls is the grammar. A word also
    // ends at "(", and at the end of the text the result is empty.
    auto nextWord = [&] {
        while (at < statement.size() && std::isspace(static_cast<unsigned char>(statement[at])))
            ++at;
        const size_t start = at;
        while (at < statement.size() && !std::isspace(static_cast<unsigned char>(statement[at])) &&
               statement[at] != '(')
            ++at;
        return statement.substr(start, at - start);
    };
    // Keywords are compared in upper case, but the name keeps its own case for the exact
    // comparison in statementCreatingIndex().
    if (upper(nextWord()) != "CREATE")
        return {};
    std::string word = upper(nextWord());
    if (word == "UNIQUE")
        word = upper(nextWord());
    if (word != "INDEX")
        return {};
    std::string name = nextWord();
    // "CREATE UNIQUE INDEX IF NOT EXISTS a ON t(x)" reaches this point with "IF", consumes "NOT"
    // and "EXISTS", then reads "a". The || evaluates left to right, so the two words are taken in
    // order.
    if (upper(name) == "IF") {
        if (upper(nextWord()) != "NOT" || upper(nextWord()) != "EXISTS")
            return {};
        name = nextWord();
    }
    return unquoted(name);
}

// The pointer leads into indexStatements_, which is const, so it holds as long as the fault does.
// The first match wins; null means that no statement creates this index.
const std::string* SVDIndexIntegrityFault::statementCreatingIndex() const {
    for (const auto& statement : indexStatements_)
        if (indexNameOfStatement(statement) == indexName_)
            return &statement;
    return nullptr;
}

Error SVDIndexIntegrityFault::createErrorWithDescription(const std::string& description) {
    return Error::withDescription(kSVDIndexIntegrityFaultDomain, -1, description);
}

bool SVDIndexIntegrityFault::attemptRecoveryUsingHandle(sqlite3* handle, Error* error) const {
    faultLog().notice("[SVDDatabaseIntegrityFault] Attempting to repair index %{public}@",
                      indexName_);
    std::optional<Error> failure;
    const std::string* statement = statementCreatingIndex();
    // The statement is looked up before the drop, so an index that can't be recreated is left in
    // place. A failed ANALYZE also counts as failure, although the index has been rebuilt by then.
    if (!statement)
        failure = createErrorWithDescription("could not find index SQL to rebuild");
    else if (sqlite3_exec(handle, ("DROP INDEX " + indexName_).c_str(), nullptr, nullptr,
                          nullptr) != SQLITE_OK)
        failure = createErrorWithDescription("failed to drop bad index");
    else if (sqlite3_exec(handle, statement->c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        failure = createErrorWithDescription("failed to rebuild index");
    else if (sqlite3_exec(handle, "ANALYZE", nullptr, nullptr, nullptr) != SQLITE_OK)
        failure = createErrorWithDescription("failed to optimize newly created index");
    if (failure)
        faultLog().error("[SVDDatabaseIntegrityFault] Failed to repair index %{public}@: "
                         "%{public}@",
                         indexName_, failure->description());
    // Written on success too, with a default Error, so the caller's old value doesn't survive.
    if (error)
        *error = failure.value_or(Error());
    return !failure;
}

std::string SVDIndexIntegrityFault::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<SVDIndexIntegrityFault ") + address + " \"" + indexName_ + "\">";
}

} // namespace songvaultd
