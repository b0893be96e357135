#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace songvaultd {

// One database file as it was when the object was made: who holds it open and its
// attributes (none when it cannot be read). Made from its host path; its text names the
// device path.
class SVDDatabaseFileDiagnostic {
public:
    explicit SVDDatabaseFileDiagnostic(std::string databasePath);

    const std::string& databasePath() const { return path_; }
    const std::vector<pid_t>& processesWithOpenFileHandles() const { return processes_; }
    const std::optional<platform::Dictionary>& fileAttributes() const { return attributes_; }

    std::string description() const;

private:
    std::string path_;
    std::vector<pid_t> processes_;
    std::optional<platform::Dictionary> attributes_;
};

} // namespace songvaultd
