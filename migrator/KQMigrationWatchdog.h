#pragma once

#include "platform/dispatch/TimerSource.h"

#include <memory>
#include <mutex>
#include <string>

namespace carryover {

// The watchdog of a whole migration: once it runs far past its estimate, it takes a
// stackshot at intervals in case a plug-in is hung, and stops nothing.
class KQMigrationWatchdog {
public:
    // First at (estimate + 60 s, in whole seconds) x 5, then every 120 s, on the main queue;
    // counting starts now, but nothing is delivered before resume().
    explicit KQMigrationWatchdog(double estimatedMigrationTime);
    ~KQMigrationWatchdog();
    KQMigrationWatchdog(const KQMigrationWatchdog&) = delete;
    KQMigrationWatchdog& operator=(const KQMigrationWatchdog&) = delete;

    void resume();
    // For good.
    void cancel();

    void setCurrentMigrationPluginDescription(const std::string& description);
    std::string currentMigrationPluginDescription() const;

    void _takeStackshot();

private:
    struct Shared {
        mutable std::mutex mutex;
        std::string currentMigrationPluginDescription;
    };
    static void takeStackshot(const Shared& shared);

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::shared_ptr<platform::dispatch::TimerSource> timer_;
};

} // namespace carryover
