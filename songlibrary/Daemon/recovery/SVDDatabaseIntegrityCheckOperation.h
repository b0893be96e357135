#pragma once

#include "platform/dispatch/JXOperation.h"
#include "platform/foundation/Error.h"
#include "songlibrary/Daemon/recovery/SVDDatabaseIntegrityCheck.h"

#include <optional>
#include <string>
#include <vector>

namespace songvaultd {

// Runs SQLite's integrity check on a file opened read-write (never created) and sorts each
// reported line into a fault.
class SVDDatabaseIntegrityCheckOperation : public platform::dispatch::JXOperation {
public:
    static std::shared_ptr<SVDDatabaseIntegrityCheckOperation>
    initWithDatabasePath(std::string databasePath, std::vector<std::string> indexStatements);

    const std::string& databasePath() const { return databasePath_; }
    const std::optional<SVDDatabaseIntegrityCheck>& check() const { return check_; }
    const std::optional<platform::Error>& error() const { return error_; }

    void main() override;

    // The faults of the check's lines; "ok" is none.
    static std::vector<SVDDatabaseIntegrityCheck::FaultPtr>
    faultsForLines(const std::vector<std::string>& lines,
                   const std::vector<std::string>& indexStatements);

private:
    SVDDatabaseIntegrityCheckOperation(std::string databasePath,
                                       std::vector<std::string> indexStatements)
        : databasePath_(std::move(databasePath)), indexStatements_(std::move(indexStatements)) {}

    const std::string databasePath_;
    const std::vector<std::string> indexStatements_;
    std::optional<SVDDatabaseIntegrityCheck> check_;
    std::optional<platform::Error> error_;
};

} // namespace songvaultd
