/*
 * Declares the daemon and the state its two queues share. unlocked_ is the gate, started_ lets the
 * controller start once, and mutex_ guards the pointer to it. The object must be owned by a
 * shared_ptr, because its handlers are built from weak_from_this.
 */
#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/svcmgr/Activity.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class JAVEnvironment;
class JAVPreferencesObserver;
class JAVSyncController;

// agendamirrord's start-up: waits for the first unlock, then starts the sync controller on the
// first event that needs it; turns the service manager's launch events, the retry activity and
// the coordinator's commands into requests of the controller and the change observer.
class JAVDaemon : public std::enable_shared_from_this<JAVDaemon> {
public:
    static constexpr const char* kEventStream = "com.velbin.agendamirrord.notifications";
    static constexpr const char* kTestingNotification = "AgendakitSyncTesting";
    static constexpr const char* kMigrationDidFinish = "com.velbin.carryover.migrationDidFinish";
    static constexpr const char* kSignificantTimeChange = "SignificantTimeChangeNotification";
    static constexpr const char* kClientPurged =
        "CalDatabaseIdleChangeTrackingClientWasPurgedNotification";
    static constexpr const char* kDefaultCalendarChanged = "CalDefaultCalendarChangedNotification";
    static constexpr const char* kHOPLaunch = "HOP";
    // How long one caller waits at the gate before startSyncControllerIfNeeded returns false.
    static constexpr int kGateSeconds = 30;

    // Constructs and starts the daemon. The caller must keep the result, since the registered
    // handlers do not keep it alive.
    static std::shared_ptr<JAVDaemon> initWithEnvironment(const std::shared_ptr<JAVEnvironment>& environment);
    ~JAVDaemon();
    JAVDaemon(const JAVDaemon&) = delete;
    JAVDaemon& operator=(const JAVDaemon&) = delete;

    bool startSyncControllerIfNeeded();
    // For callers that have no use for knowing whether the gate opened.
    void startSyncControllerIfNeededAndPossible() { startSyncControllerIfNeeded(); }
    void didReceiveStartSyncCommand();
    void didReceiveReunionSyncCommand();
    // One launch event's notification name, on the notification queue.
    void handleNotification(const std::string& name);
    std::shared_ptr<JAVSyncController> syncController() const;
    // Set once in start(), before handlers are registered, and not replaced later, so it is read
    // without the lock.
    const std::shared_ptr<JAVPreferencesObserver>& preferencesObserver() const { return preferencesObserver_; }

private:
    explicit JAVDaemon(const std::shared_ptr<JAVEnvironment>& environment);
    void start();
    void _blockUntilUnlock();
    void _makeLogFacilities();
    void _registerForNotifications();
    void _registerForTubeActivity();
    void handleActivity(platform::svcmgr::Activity& activity);
    static void post(const char* name);

    // Weak, so the daemon does not keep the environment alive; each use locks it and copes with
    // null.
    std::weak_ptr<JAVEnvironment> environment_;
    // Starts at 0, which is shut. After the unlock each caller that passes signals again, so it
    // stays open.
    platform::dispatch::Semaphore unlocked_{0};
    std::shared_ptr<platform::dispatch::Queue> daemonQueue_;
    std::shared_ptr<platform::dispatch::Queue> notificationQueue_;
    std::shared_ptr<JAVPreferencesObserver> preferencesObserver_;
    // Kept so that the destructor can remove these observers.
    std::vector<platform::notify::NotificationCenter::Token> tokens_;
    std::shared_ptr<platform::svcmgr::Activity> activity_;
    // Guards controller_ alone.
    mutable std::mutex mutex_;
    std::shared_ptr<JAVSyncController> controller_;
    std::once_flag started_;
};
