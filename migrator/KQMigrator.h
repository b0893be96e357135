#pragma once

#include "migrator/RelocatekitPlugin.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace carryover {

// What the migrator asks the device, passed in so a test can answer for it.
struct KQMigratorEnvironment {
    std::function<bool()> deviceModeIsMultiUser;
    std::function<bool()> userSessionIsSigninPane;

    // The environment's own questions, through the keybag client.
    static KQMigratorEnvironment system();
};

// The migration driver. So far: the ordered plug-in list it runs.
class KQMigrator {
public:
    explicit KQMigrator(KQMigratorEnvironment environment = KQMigratorEnvironment::system());

    // On a single-user device always; on a multi-user one only in the sign-in pane.
    static bool shouldRunUserAgnosticPlugins(const KQMigratorEnvironment& environment);

    // Every plug-in of both tables, in table order, each with the valid bundle of its
    // identifier in the plug-in directory, or none; reads the directory afresh.
    std::vector<std::shared_ptr<RelocatekitPlugin>> _loadPlugins();

    // Whether the last listing found any item in the plug-in directory.
    bool hasPlugins() const;
    // Returns once a listing has been made.
    void waitUntilPluginsListed();

private:
    KQMigratorEnvironment environment_;
    mutable std::mutex mutex_;
    std::condition_variable listed_;
    int listingCondition_ = 0; // 1 once the directory has been listed
    bool hasPlugins_ = false;
};

} // namespace carryover
