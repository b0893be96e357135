// Lines an integrity check might report, arbitrary: each is sorted into a fault and the fault
// is asked to repair an in-memory library with a few indexes, some of them named as prefixes
// of others. Any line may fail to repair; none may crash, and a repaired index is there again.
#include "songlibrary/Daemon/recovery/SVDDatabaseIntegrityCheckOperation.h"
#include "songlibrary/Daemon/recovery/SVDIndexIntegrityFault.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kIndexStatements = {
    "CREATE INDEX IF NOT EXISTS item_ab ON item (b)",
    "CREATE INDEX IF NOT EXISTS item_a ON item (a)",
    "CREATE UNIQUE INDEX \"album_name\" ON album (name)",
};

bool indexExists(sqlite3* db, const std::string& name) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", -1,
                       &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (size_t start = 0; start <= input.size() && lines.size() < 64;) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        lines.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    songvaultd::SVDIndexIntegrityFault::indexNameOfStatement(input);

    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        std::abort();
    sqlite3_exec(db,
                 "CREATE TABLE item (a, b); CREATE TABLE album (name);"
                 "INSERT INTO item VALUES (1, 2), (3, 4); INSERT INTO album VALUES ('x');",
                 nullptr, nullptr, nullptr);
    for (const auto& statement : kIndexStatements)
        sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr);

    for (const auto& fault :
         songvaultd::SVDDatabaseIntegrityCheckOperation::faultsForLines(lines, kIndexStatements)) {
        platform::Error error;
        const bool repaired = fault->attemptRecoveryUsingHandle(db, &error);
        auto index = std::dynamic_pointer_cast<songvaultd::SVDIndexIntegrityFault>(fault);
        if (repaired && (!index || !indexExists(db, index->indexName())))
            std::abort();
    }
    sqlite3_close(db);
    return 0;
}
