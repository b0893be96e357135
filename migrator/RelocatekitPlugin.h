#pragma once

#include "migrator/KQIncident.h"
#include "platform/foundation/Value.h"
#include "platform/migration/KQPluginFileSystemRep.h"

#include <memory>
#include <string>

namespace carryover {

inline constexpr const char* kKQWatchdogPluginsAfterTimeoutKey = "KQWatchdogPluginsAfterTimeout";
inline constexpr const char* kKQPluginCompletionQueueName =
    "com.velbin.carryover.pluginCompletionSerialQueue";

// One migration plug-in of the ordered list, and its runs in the wrapper process: retried
// when a run ends with an error, killed when its time-out passes. A plug-in without a
// time-out may run as long as it takes.
class RelocatekitPlugin {
public:
    using Rep = std::shared_ptr<const platform::migration::KQPluginFileSystemRep>;

    RelocatekitPlugin(std::string identifier, Rep fileSystemRep, bool isUserAgnostic);

    const std::string& identifier() const { return identifier_; }
    const Rep& fileSystemRep() const { return rep_; }
    bool isUserAgnostic() const { return isUserAgnostic_; }
    bool existsAndShouldRun() const { return rep_ != nullptr; }
    float timeEstimate() const { return timeEstimate_; }
    void setTimeEstimate(float seconds) { timeEstimate_ = seconds; }
    double timeout() const { return timeout_; }
    void setTimeout(double seconds) { timeout_ = seconds; }

    // "<identifier> (<record name>, user-agnostic)", with what applies.
    std::string description() const;

    // The run's incident, or none when the plug-in succeeded.
    std::shared_ptr<KQIncident> performMigrationWithContext(const platform::Value& context);
    // One run; sets *needsRetry when it ended with an error.
    std::shared_ptr<KQIncident> _performOneMigrationWithContext(const platform::Value& context,
                                                                bool* needsRetry);

    // Root's "KQWatchdogPluginsAfterTimeout", read once per process; missing or malformed is YES.
    static bool _shouldWatchdogPluginsAfterTimeout();
    static void resetWatchdogPreferenceForTesting();

private:
    std::string identifier_;
    Rep rep_;
    std::string additionalDescription_;
    bool isUserAgnostic_;
    float timeEstimate_ = 0;
    double timeout_ = 0;
};

} // namespace carryover
