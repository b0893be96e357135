#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::migration {

inline constexpr const char* kKQPluginWrapperErrorDomain = "KQPluginWrapperErrorDomain";
enum KQPluginWrapperError : int64_t {
    kKQPluginWrapperErrorLaunch = 1,     // the wrapper could not be started
    kKQPluginWrapperErrorSignal = 2,     // it ended by a signal
    kKQPluginWrapperErrorExitStatus = 3, // it exited with a non-zero status
    kKQPluginWrapperErrorNoAnswer = 4,   // it exited without a YES or NO
};

// Runs one plug-in bundle in a wrapper process of its own. YES and a clean exit are a success;
// NO is a failure without an error; a signal, a non-zero exit or no answer are a failure with
// one. The completion is called exactly once per run, on a thread of the connection's, when
// the wrapper has ended; anything the plug-in left behind in the wrapper's process group is
// ended with it.
class KQMigrationPluginWrapperConnection {
public:
    using Completion = std::function<void(bool success, std::optional<platform::Error> error)>;

    static std::shared_ptr<KQMigrationPluginWrapperConnection> connection();
    ~KQMigrationPluginWrapperConnection();
    KQMigrationPluginWrapperConnection(const KQMigrationPluginWrapperConnection&) = delete;
    KQMigrationPluginWrapperConnection&
    operator=(const KQMigrationPluginWrapperConnection&) = delete;

    void resume();
    // One run at a time: a second call while one is under way fails at once.
    void runPluginAtPath(const std::string& path, const platform::Value& context,
                         Completion completion);
    // The wrapper's process identifier while it runs, else 0.
    pid_t pid() const;
    // Signals the wrapper through its process descriptor, so a pid that was reused is never
    // hit; false when no wrapper is running.
    bool sendSignal(int signal);
    // Ends a wrapper still running; its completion still comes.
    void invalidate();

    struct Run;

private:
    KQMigrationPluginWrapperConnection();

    std::shared_ptr<Run> run_;
    bool resumed_ = false;
};

} // namespace platform::migration
