#pragma once

#include "songlibrary/Daemon/recovery/SVDDatabaseIntegrityFault.h"

namespace songvaultd {

inline constexpr const char* kSVDIndexIntegrityFaultDomain = "SVDIndexIntegrityFault";

// A damaged index, repaired by dropping it and running the library's statement that creates
// exactly it, then ANALYZE. Each step is its own statement: an index dropped stays dropped
// when recreating it fails.
class SVDIndexIntegrityFault final : public SVDDatabaseIntegrityFault {
public:
    SVDIndexIntegrityFault(std::string indexName, std::vector<std::string> indexStatements);

    const std::string& indexName() const { return indexName_; }
    bool attemptRecoveryUsingHandle(sqlite3* handle, platform::Error* error) const override;
    std::string description() const override;

    // The name a "CREATE [UNIQUE] INDEX [IF NOT EXISTS] name ON …" statement creates.
    static std::string indexNameOfStatement(const std::string& statement);

private:
    const std::string* statementCreatingIndex() const;
    static platform::Error createErrorWithDescription(const std::string& description);

    const std::string indexName_;
    const std::vector<std::string> indexStatements_;
};

} // namespace songvaultd
