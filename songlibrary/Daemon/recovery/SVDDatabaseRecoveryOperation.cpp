/*
 * Checks a database file and then repairs it, fault by fault. A nested check operation opens and
 * closes the file itself; the repairs then share a second handle opened here. Index faults are
 * repaired once per index name, and the first failing repair ends the run with its error. Repairs
 * finished before that stay in the file, since no transaction spans them.
 */
#include "songlibrary/Daemon/recovery/SVDDatabaseRecoveryOperation.h"

#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/recovery/SVDDatabaseIntegrityCheckOperation.h"
#include "songlibrary/Daemon/recovery/SVDIndexIntegrityFault.h"
#include "songlibrary/Daemon/recovery/SVDSQLiteError.h"

#include <set>
#include <sqlite3.h>
#include <string>

namespace songvaultd {

namespace {

const platform::log::Logger& recoveryLog() {
    return platform::medialib::SVLogForCategory(platform::medialib::SVLogCategoryGeneral);
}

} // namespace

std::shared_ptr<SVDDatabaseRecoveryOperation>
SVDDatabaseRecoveryOperation::initWithDatabaseFilePath(std::string path,
                                                       std::vector<std::string> indexStatements) {
    // An empty list can't be told from an omitted one: both get the library's schema. Without
    // statements no index fault could be repaired.
    if (indexStatements.empty())
        indexStatements = platform::medialib::SV3Tunestack::indexSchemaSQL();
    return std::shared_ptr<SVDDatabaseRecoveryOperation>(
        new SVDDatabaseRecoveryOperation(std::move(path), std::move(indexStatements)));
}

void SVDDatabaseRecoveryOperation::main() {
    recoveryLog().notice("[SVDDatabaseRecoveryOperation] Beginning integrity check...");
    auto checking =
        SVDDatabaseIntegrityCheckOperation::initWithDatabasePath(path_, indexStatements_);
    // The results are read on the next lines, so this relies on main() having finished when
    // start() returns.
    checking->start();
    if (checking->error()) {
        recoveryLog().notice(
            "[SVDDatabaseRecoveryOperation] Integrity check failed with error: %{public}@",
            checking->error()->description());
        error_ = checking->error();
        return;
    }
    // The check is present here because the operation sets it whenever it leaves no error. The
    // reference points into the checking object, which must outlive the loop below.
    const auto& faults = checking->check()->faults();
    if (faults.empty()) {
        recoveryLog().notice("[SVDDatabaseRecoveryOperation] No faults found with database "
                             "file. (Why are you attempting recovery?)");
        return;
    }
    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(path_.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
        recoveryLog().notice("[SVDDatabaseRecoveryOperation] Failed to open database file at "
                             "path: %{public}@ (errcode = %{public}d)",
                             path_, opened);
        error_ = sqliteErrorWithCode(opened, "failed to open database file");
    } else {
        // The check reports an index once per row it finds astray: one rebuild mends them all.
        std::set<std::string> rebuilt;
        for (const auto& fault : faults) {
            // Null for an unknown fault, which is therefore not skipped; its attempt fails and
            // ends the loop, leaving later index faults untouched.
            const auto* index = dynamic_cast<const SVDIndexIntegrityFault*>(fault.get());
            // Faults on a, a, b, a lead to two rebuilds: a, then b; the second and fourth are
            // skipped.
            if (index && rebuilt.count(index->indexName()))
                continue;
            platform::Error error;
            if (fault->attemptRecoveryUsingHandle(handle, &error)) {
                // The name is noted only after a successful repair, so a skipped fault is one
                // whose index has really been rebuilt.
                if (index)
                    rebuilt.insert(index->indexName());
                continue;
            }
            recoveryLog().notice("[SVDDatabaseRecoveryOperation] Integrity fault %{public}@ "
                                 "failed recovery step with error: %{public}@",
                                 fault->description(), error.description());
            error_ = error;
            break;
        }
    }
    // Reached after a failed open too, when SQLite may still have handed out a handle that must be
    // closed.
    if (handle)
        sqlite3_close_v2(handle);
}

} // namespace songvaultd
