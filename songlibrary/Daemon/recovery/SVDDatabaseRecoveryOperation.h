#pragma once

#include "platform/dispatch/JXOperation.h"
#include "platform/foundation/Error.h"

#include <optional>
#include <string>
#include <vector>

namespace songvaultd {

// Checks a damaged library file and lets each fault repair itself, in report order, stopping
// at the first that cannot. No error: nothing to repair, or everything repaired.
class SVDDatabaseRecoveryOperation : public platform::dispatch::JXOperation {
public:
    // The index statements default to the library's schema.
    static std::shared_ptr<SVDDatabaseRecoveryOperation>
    initWithDatabaseFilePath(std::string path, std::vector<std::string> indexStatements = {});

    const std::string& path() const { return path_; }
    const std::optional<platform::Error>& error() const { return error_; }

    void main() override;

private:
    SVDDatabaseRecoveryOperation(std::string path, std::vector<std::string> indexStatements)
        : path_(std::move(path)), indexStatements_(std::move(indexStatements)) {}

    const std::string path_;
    const std::vector<std::string> indexStatements_;
    std::optional<platform::Error> error_;
};

} // namespace songvaultd
