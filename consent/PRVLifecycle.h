#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>

// The daemon's life after start-up: the clean-up activity, the two platform events it
// listens for, and the orderly shutdown.
namespace grantd {

class PRVAccessRows;
class PRVDatabase;
class PRVDSyncControllerInterface;

inline constexpr const char* kPRVCleanupActivity = "com.velbin.grantd.gc";
inline constexpr const char* kPRVApplicationUninstalledEvent = "Application Uninstalled";
inline constexpr const char* kPRVApplicationsUpdatedEvent =
    "com.velbin.mittlet.applications.updated";
inline constexpr const char* kPRVLanguageChangedNotification = "com.velbin.language.changed";

class PRVLifecycle {
public:
    // `exitWhenClean` ends the process once no transaction is open.
    PRVLifecycle(PRVDatabase& db, PRVAccessRows& rows, PRVDSyncControllerInterface* sync,
                 std::function<void()> exitWhenClean);

    // The activity's state as the service manager numbers it; only a run (2) prunes.
    void handle_cleanup_activity(int64_t state);
    // Events of the distributed-notification and named-notification streams.
    void handle_distributed_event(const platform::Dictionary& event);
    void handle_named_event(const platform::Dictionary& event);
    // Closes the database after every statement queued before, then exits when clean.
    void shutdown_when_clean();

private:
    PRVDatabase& db_;
    PRVAccessRows& rows_;
    PRVDSyncControllerInterface* sync_;
    std::function<void()> exitWhenClean_;
};

} // namespace grantd
