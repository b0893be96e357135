#pragma once

#include "migrator/KQClientInvocation.h"
#include "migrator/KQProgressEstimate.h"
#include "migrator/RelocatekitPlugin.h"
#include "platform/tube/Connection.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ZUIProgressWindow;

namespace carryover {

// What the migrator asks the device, passed in so a test can answer for it.
struct KQMigratorEnvironment {
    std::function<bool()> deviceModeIsMultiUser;
    std::function<bool()> userSessionIsSigninPane;

    // The environment's own questions, through the keybag client.
    static KQMigratorEnvironment system();
};

inline constexpr const char* kKQMigrationDidFinishNotification =
    "com.velbin.carryover.migrationDidFinish";
inline constexpr const char* kKQMigratorChangeProgressWindowVisibilityNotification =
    "kKQMigratorChangeProgressWindowVisibilityNotification";
inline constexpr const char* kKQMigratorProgressWindowVisibility =
    "kKQMigratorProgressWindowVisibility";

// The migration driver of one service connection: runs a migration for its client (or lets
// it join the running one), and answers the smaller requests.
class KQMigrator {
public:
    using Completion = std::function<void()>;

    explicit KQMigrator(KQMigratorEnvironment environment = KQMigratorEnvironment::system());
    ~KQMigrator();

    // Returns when the run this client started or joined is over for it.
    void migrate(bool checkNecessity, const std::optional<std::string>& lastRelevantPlugin,
                 std::shared_ptr<platform::tube::Connection> connection,
                 KQClientInvocation::ResultsHandler resultsHandler, Completion completion);
    void orderedPluginIdentifiers(const std::function<void(std::vector<std::string>)>& completion);
    void testMigrationUI(bool progress, bool forceInvert, const Completion& completion);
    void forceMigrationOnNextReboot(const Completion& completion);
    void reportMigrationFailure();
    std::optional<std::string> migrationPhaseDescription() const;

    float currentProgress();
    bool isMigrationNeeded(pid_t clientPid) const;
    uint64_t userDataDisposition() const;
    std::optional<std::string> previousBuildVersion() const;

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
    struct Run;

    void _unlockKeyBagUseOfForceIsAuthorized();
    bool
    _performMigrationUsingPlugins(const std::vector<std::shared_ptr<RelocatekitPlugin>>& plugins,
                                  const std::optional<std::string>& buildVersion,
                                  const std::optional<std::string>& lastBuildVersion, Run& run);
    void runPlugins(const std::vector<std::shared_ptr<RelocatekitPlugin>>& plugins,
                    const platform::Dictionary& context);
    void showProgressWindow();
    void waitWithProgressWindow(Run& run);
    void _changeProgressWindowVisibility(bool visible);
    void setProgressOnMainQueue(float value);
    void dropProgressWindow();

    KQMigratorEnvironment environment_;
    KQProgressEstimate progress_;
    // Touched on the main queue only.
    std::unique_ptr<ZUIProgressWindow> progressWindow_;
    mutable std::mutex mutex_;
    std::condition_variable listed_;
    int listingCondition_ = 0; // 1 once the directory has been listed
    bool hasPlugins_ = false;
};

} // namespace carryover
