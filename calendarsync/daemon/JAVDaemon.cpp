/*
 * Brings the sync controller up behind a gate that opens at the first unlock, and turns outside
 * events into posts and controller calls. start() sets up the log, the preferences observer and
 * the controller maker, then queues the unlock wait and registers for events. Launch events and
 * the retry activity share one serial queue, so they are handled one at a time, and they reach the
 * controller through startSyncControllerIfNeeded. Handlers hold the daemon weakly and do nothing
 * once it is gone.
 */
#include "calendarsync/daemon/JAVDaemon.h"

#include "calendarsync/daemon/JAVPreferencesObserver.h"
#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVIsRunningOnWatch.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeObserver.h"
#include "calendarsync/JAVSyncBundle/Models/JAVSyncController.h"
#include "calendarsync/JAVSyncCoordinator.h"
#include "calendarsync/JAVSyncWindow.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/keybagclient/KeybagClient.h"
#include "platform/notify/Notify.h"
#include "platform/svcmgr/EventStream.h"
#include "platform/tube/Transaction.h"

using platform::Dictionary;
using platform::svcmgr::Activity;
using platform::svcmgr::ActivityState;

namespace {

constexpr int32_t kProtectedDataAvailable = 3;

// Either answer is enough: a device locked again after its first unlock still counts as available.
// A result other than 1 from the second call counts as not unlocked.
bool protectedDataAvailable() {
    return QLVGetDeviceLockState(nullptr) == kProtectedDataAvailable ||
           QLVDeviceUnlockedSinceBoot() == 1;
}

} // namespace

std::shared_ptr<JAVDaemon> JAVDaemon::initWithEnvironment(const std::shared_ptr<JAVEnvironment>& environment) {
    // The constructor is private, which rules out make_shared. start() is a separate step because
    // weak_from_this gives an empty pointer until a shared_ptr owns the object.
    std::shared_ptr<JAVDaemon> daemon(new JAVDaemon(environment));
    daemon->start();
    return daemon;
}

JAVDaemon::JAVDaemon(const std::shared_ptr<JAVEnvironment>& environment)
    : environment_(environment) {}

JAVDaemon::~JAVDaemon() {
    for (auto token : tokens_)
        platform::notify::NotificationCenter::defaultCenter().removeObserver(token);
}

// The order matters: handlers use preferencesObserver_ without a null check, so it is made before
// they are registered, and the maker is in place before the queued unlock wait can ask the
// environment for a controller.
void JAVDaemon::start() {
    _makeLogFacilities();
    JAVDaemonLog().info("Pre prefs observer init");
    preferencesObserver_ = std::make_shared<JAVPreferencesObserver>();
    JAVDaemonLog().info("Post prefs observer init");
    std::weak_ptr<JAVDaemon> weak = weak_from_this();
    if (auto environment = environment_.lock())
        environment->setSyncControllerMaker([weak](const std::shared_ptr<JAVEnvironment>& e)
                                                -> std::shared_ptr<JAVSyncSessionController> {
            auto controller = JAVSyncController::initWithEnvironment(e);
            // Keeps a reference for syncController(). The lock is needed because the maker can run
            // on the daemon queue while the notification queue reads controller_.
            if (auto self = weak.lock()) {
                std::lock_guard lock(self->mutex_);
                self->controller_ = controller;
            }
            return controller;
        });
    daemonQueue_ = platform::dispatch::Queue::serial("com.velbin.agendamirrord.daemon");
    // Has a queue of its own because the wait may last until the first unlock; start() goes on to
    // register for events meanwhile.
    daemonQueue_->async([weak] {
        if (auto self = weak.lock())
            self->_blockUntilUnlock();
    });
    notificationQueue_ = platform::dispatch::Queue::serial("com.velbin.agendamirrord.notifications");
    _registerForNotifications();
    // Comes after the observers for its two notifications are added, so a command posted from here
    // on finds them listening.
    if (auto environment = environment_.lock())
        environment->syncCoordinator();
    _registerForTubeActivity();
}

// The SQL log stays off either way; a failure costs only the facilities' own setup.
void JAVDaemon::_makeLogFacilities() {
    try {
        JAVMakeLogFacilities();
    } catch (const std::exception& e) {
        static const platform::log::Logger defaultLog("com.velbin.agendakitsync", "default");
        defaultLog.error("Failure to initialize SQL log: %@, userInfo: %@", std::string(e.what()),
                         std::string("(null)"));
    }
}

// Runs once, on the daemon queue, and is what first opens the gate. With the data already
// available it skips the wait and goes straight to the signal.
void JAVDaemon::_blockUntilUnlock() {
    bool available = protectedDataAvailable();
    JAVDaemonLog().info("Protected data available: %d", int64_t(available));
    if (!available) {
        // Shared with the handler, so a notification that arrives as this function returns still
        // signals a live semaphore.
        auto semaphore = std::make_shared<platform::dispatch::Semaphore>(0);
        int token = 0;
        uint32_t status = notify_register_dispatch(
            platform::keybagclient::kLockvaultFirstUnlockNotifyToken, &token,
            platform::dispatch::globalQueue(), [semaphore](int) { semaphore->signal(); });
        if (status != 0) {
            JAVDaemonLog().info("Failed to register for first unlock notification; continuing anyway");
        } else if (!protectedDataAvailable()) {
            // Asked again once registered: an unlock between the first check and now is not lost.
            JAVDaemonLog().info("Waiting for first unlock");
            semaphore->wait();
            JAVDaemonLog().info("Got first unlock notification");
        }
        // Only a successful registration leaves a token to cancel.
        if (status == 0)
            notify_cancel(token);
    }
    // Reached after a failed registration too, so that failure cannot keep the gate shut for good.
    unlocked_.signal();
    startSyncControllerIfNeeded();
}

// Returns whether the gate opened, not whether a controller exists. While the device is still
// locked, a caller blocks its queue for up to kGateSeconds and then gets false; a later event may
// try again.
bool JAVDaemon::startSyncControllerIfNeeded() {
    if (!unlocked_.wait(std::chrono::seconds(kGateSeconds))) {
        JAVDaemonLog().error("JAVSyncController NOT started.");
        return false;
    }
    // Puts back the count just taken, so one signal admits any number of callers: 0 while locked,
    // 1 after the unlock, 0 as a caller passes, then 1 again for the next.
    unlocked_.signal();
    // Callers can come from both queues. The first one starts the controller, and others wait here
    // until it has finished.
    std::call_once(started_, [this] {
        auto environment = environment_.lock();
        if (!environment)
            return;
        // Made by the environment's maker, which hands it to this daemon too.
        environment->syncController();
        if (auto controller = syncController())
            controller->start();
    });
    return true;
}

std::shared_ptr<JAVSyncController> JAVDaemon::syncController() const {
    // Hands out a shared reference made under the lock, null until the maker has run, so callers
    // test it.
    std::lock_guard lock(mutex_);
    return controller_;
}

void JAVDaemon::post(const char* name) {
    platform::notify::NotificationCenter::defaultCenter().post(name);
}

void JAVDaemon::_registerForNotifications() {
    auto& centre = platform::notify::NotificationCenter::defaultCenter();
    std::weak_ptr<JAVDaemon> weak = weak_from_this();
    tokens_.push_back(centre.addObserver(JAVSyncCoordinator::receivedStartSyncNotificationString(),
                                         [weak](const Dictionary&) {
        if (auto self = weak.lock())
            self->didReceiveStartSyncCommand();
    }));
    tokens_.push_back(centre.addObserver(JAVSyncCoordinator::receivedReunionSyncNotificationString(),
                                         [weak](const Dictionary&) {
        if (auto self = weak.lock())
            self->didReceiveReunionSyncCommand();
    }));
    platform::svcmgr::setEventStreamHandler(kEventStream, notificationQueue_,
                                            [weak](const Dictionary& event) {
        auto self = weak.lock();
        // The event's name in the definition: the notification's own, or "HOP" for hopd's.
        auto name = platform::getOr<std::string>(event, platform::svcmgr::kEventNameKey, "");
        // An event without a name of its own falls back to its notification key; with neither, it
        // is dropped below.
        if (name.empty())
            name = platform::getOr<std::string>(event, platform::svcmgr::kEventNotificationKey, "");
        if (self && !name.empty())
            self->handleNotification(name);
    });
    JAVDaemonLog().info("Registered for notifications.");
}

// Chooses by name what an event starts and posts. Each branch that needs the controller may block
// for the gate, which also holds up the events queued behind it.
void JAVDaemon::handleNotification(const std::string& name) {
    auto transaction = platform::tube::Transaction::begin("HandleNotifications");
    JAVDaemonLog().info("Handling notification %{public}@", name);
    if (name == __CalDatabaseChangedNotification) {
        startSyncControllerIfNeeded();
        // Posted even if the gate stayed shut, unlike the sync requests in the branches below.
        post(JAVDatabaseChangedExternallyNotification);
    } else if (name == kHOPLaunch) {
        JAVDaemonLog().info("Launched from HOP");
        startSyncControllerIfNeeded();
    } else if (name == kTestingNotification) {
        if (startSyncControllerIfNeeded()) {
            JAVDaemonLog().info("Triggering full sync for testing notification %{public}@", name);
            post(JAVTriggerFullSyncTestingNotification);
        } else {
            JAVDaemonLog().info("Class C locked, full sync request ignored");
        }
    } else if (name == kMigrationDidFinish) {
        if (startSyncControllerIfNeeded()) {
            JAVDaemonLog().info("Thinking about a migration sync.");
            post(JAVTriggerMigrationSyncCheckNotificaiton);
        }
    } else if (name == kSignificantTimeChange && !JAVIsRunningOnWatch()) {
        auto environment = environment_.lock();
        auto window = environment ? JAVSyncWindow::initForFullSync(false, environment->tinyStore())
                                  : nullptr;
        // The time window is asked first: a change outside it neither waits at the gate nor starts
        // the controller.
        if (window && window->shouldSyncBasedOnTime(JAVSyncWindow::currentAbsoluteTime()) &&
            startSyncControllerIfNeeded()) {
            JAVDaemonLog().info("SignificantTimeChange incremental sync");
            post(JAVTriggerIncrementalSyncNotification);
        } else {
            JAVDaemonLog().info("SignificantTimeChange ignored");
        }
    } else if (name == kClientPurged || name == kDefaultCalendarChanged) {
        startSyncControllerIfNeeded();
    } else {
        JAVDaemonLog().info("Calling pref observer for notification: %{public}@", name);
        // The result is ignored, so a name that nobody knows ends here with log lines only.
        preferencesObserver_->handleBriscoNotificationOfName(name);
    }
    JAVDaemonLog().info("Handled notification %{public}@", name);
}

void JAVDaemon::_registerForTubeActivity() {
    std::weak_ptr<JAVDaemon> weak = weak_from_this();
    activity_ = platform::svcmgr::registerActivity(
        JAVSyncController::kRetryActivity, platform::svcmgr::kActivityCheckIn, notificationQueue_,
        [weak](Activity& activity) {
            if (auto self = weak.lock())
                self->handleActivity(activity);
        });
    JAVDaemonLog().info("Registered for TUBE activities. All the fun ones, anyway.");
}

// Check-in and run both arrive here. The controller is started first in either case, so that it
// can be listening when the retry is posted.
void JAVDaemon::handleActivity(Activity& activity) {
    auto state = activity.state();
    auto criteria = activity.copyCriteria();
    JAVDaemonLog().info("TUBE Activity State: %d", int64_t(state));
    startSyncControllerIfNeeded();
    if (state == ActivityState::Run) {
        post(JAVSyncController::kRetrySyncNotification);
        if (!activity.setState(ActivityState::Done))
            JAVDaemonLog().info("Failed to set done");
        return;
    }
    // Outside the run state, an activity without criteria gets a retry scheduled; one that already
    // has them is left as it is.
    if (criteria.empty())
        if (auto controller = syncController())
            controller->scheduleRetry();
}

// Preferences go out before the gate, so they are rebroadcast even while the device is locked. If
// there is still no controller after the wait, the full sync request is dropped.
void JAVDaemon::didReceiveStartSyncCommand() {
    JAVDaemonLog().info("Received full sync command from JAVSyncCoordinator.");
    preferencesObserver_->rebroadcastAllObservedNotifications();
    JAVDaemonLog().info("Prefs synced. Starting sync controller.");
    startSyncControllerIfNeeded();
    if (auto controller = syncController())
        controller->setNeedsFullSync();
}

// Keeps the same order as the full sync command, preferences first, and differs only in what it
// asks of the controller.
void JAVDaemon::didReceiveReunionSyncCommand() {
    JAVDaemonLog().info("Received reunion sync command.");
    preferencesObserver_->rebroadcastAllObservedNotifications();
    JAVDaemonLog().info("Prefs synced. Starting sync controller.");
    startSyncControllerIfNeeded();
    if (auto controller = syncController())
        controller->setNeedsReunionSync();
}
