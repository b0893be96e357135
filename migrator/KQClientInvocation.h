#pragma once

#include "platform/tube/Connection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace carryover {

// One migrate request as the driver and the state keep it until the run answers it.
class KQClientInvocation {
public:
    using ResultsHandler = std::function<void(int64_t)>;
    using Completion = std::function<void()>;

    bool checkNecessity = false;
    std::shared_ptr<platform::tube::Connection> connection;
    std::optional<std::string> earlyResultsPluginIdentifier;
    ResultsHandler resultsHandler;
    Completion completion;

    pid_t pid() const { return connection ? connection->processIdentifier() : 0; }
};

// The codes a migrate request is answered with.
enum KQMigrationResult : int64_t {
    kKQMigrationResultProblem = 0,
    kKQMigrationResultSuccess = 1,
    kKQMigrationResultUnchanged = 2,
    kKQMigrationResultPluginFinished = 3,
};

} // namespace carryover
