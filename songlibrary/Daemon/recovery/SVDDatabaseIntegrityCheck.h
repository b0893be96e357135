#pragma once

#include "songlibrary/Daemon/recovery/SVDDatabaseIntegrityFault.h"

#include <memory>
#include <string>
#include <vector>

namespace songvaultd {

// What the integrity check found in one file, in the order SQLite reported it.
class SVDDatabaseIntegrityCheck {
public:
    using FaultPtr = std::shared_ptr<SVDDatabaseIntegrityFault>;

    SVDDatabaseIntegrityCheck(std::string databasePath, std::vector<FaultPtr> faults)
        : databasePath_(std::move(databasePath)), faults_(std::move(faults)) {}

    const std::string& databasePath() const { return databasePath_; }
    const std::vector<FaultPtr>& faults() const { return faults_; }

private:
    std::string databasePath_;
    std::vector<FaultPtr> faults_;
};

} // namespace songvaultd
