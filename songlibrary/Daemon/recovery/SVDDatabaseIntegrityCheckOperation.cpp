#include "songlibrary/Daemon/recovery/SVDDatabaseIntegrityCheckOperation.h"

#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/recovery/SVDSQLiteError.h"
#include "songlibrary/Daemon/recovery/SVDUnknownIntegrityFault.h"

#include <sqlite3.h>

namespace songvaultd {

namespace {

int collectFirstColumn(void* lines, int columns, char** values, char**) {
    // SQLite passes a NULL column as a null pointer, from which a std::string can't be built, so
    // it is kept as an empty line.
    if (columns >= 1)
        static_cast<std::vector<std::string>*>(lines)->push_back(values[0] ? values[0] : "");
    // Any non-zero return would make sqlite3_exec stop and report SQLITE_ABORT.
    return 0;
}

} // namespace

std::shared_ptr<SVDDatabaseIntegrityCheckOperation>
SVDDatabaseIntegrityCheckOperation::initWithDatabasePath(std::string databasePath,
                                                         std::vector<std::string> indexStatements) {
    return std::shared_ptr<SVDDatabaseIntegrityCheckOperation>(
        new SVDDatabaseIntegrityCheckOperation(std::move(databasePath),
                                               std::move(indexStatements)));
}

std::vector<SVDDatabaseIntegrityCheck::FaultPtr> SVDDatabaseIntegrityCheckOperation::faultsForLines(
    const std::vector<std::string>& lines, const std::vector<std::string>& indexStatements) {
    std::vector<SVDDatabaseIntegrityCheck::FaultPtr> faults;
    for (const auto& line : lines) {
        // A sound file yields the single row "ok", so {"ok"} gives an empty vector, which the
        // recovery operation reads as nothing to repair.
        if (line == "ok")
            continue;
        auto fault = SVDDatabaseIntegrityFault::faultForLine(line, indexStatements);
        // Logged before the push_back below, which moves the pointer away.
        if (std::dynamic_pointer_cast<SVDUnknownIntegrityFault>(fault))
            platform::medialib::SVLogForCategory(platform::medialib::SVLogCategoryGeneral)
                .notice("[DatabaseIntegrityCheck] Encountered unknown fault: %{public}@",
                        fault->description());
        faults.push_back(std::move(fault));
    }
    return faults;
}

void SVDDatabaseIntegrityCheckOperation::main() {
    sqlite3* handle = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path is an error; with it, a new empty database would be
    // made and pass the check.
    const int opened =
        sqlite3_open_v2(databasePath_.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
        error_ = sqliteErrorWithCode(opened, "failed to open DB file");
    } else {
        std::vector<std::string> lines;
        const int ran =
            sqlite3_exec(handle, "pragma integrity_check", collectFirstColumn, &lines, nullptr);
        if (ran != SQLITE_OK)
            error_ = sqliteErrorWithCode(ran, "failed to collect integrity check results");
        else
            check_.emplace(databasePath_, faultsForLines(lines, indexStatements_));
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths; it
    // is null only if none could be allocated.
    if (handle)
        sqlite3_close_v2(handle);
}

} // namespace songvaultd
