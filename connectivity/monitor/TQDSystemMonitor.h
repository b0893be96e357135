#pragma once

#include "connectivity/monitor/TQDOperationDelegate.h"
#include "connectivity/monitor/TQDSystemMonitorEnvironment.h"
#include "connectivity/monitor/TQDSystemObserver.h"
#include "platform/dispatch/JXOperation.h"
#include "platform/dispatch/JXOperationQueue.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Uuid.h"
#include "platform/notify/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace connectivity {

// Keeps the interest list of the app-state monitor from ever being empty, which would mean
// every bundle.
inline constexpr const char* kTQDFakeMonitoredBundleID = "fake.bundleid.to.avoid.subscribing.to.all";
// Posted by the install conduit when the set of watch apps changed.
inline constexpr const char* FRYApplicationsUpdatedKernwellNotification = "com.velbin.mittlet.applications.updated";
inline constexpr const char* kTQDWatchProcessStatesQueueLabel = "com.velbin.tetherd.watchProcessStates";
// The UI state types the hosting service reports to the monitor: all four.
inline constexpr uint64_t kTQDInterestedUIStateTypes = 15;

// The daemon's view of the world outside it: pairing, the active phone, the phone apps that
// carry a watch app, the watch apps' process and UI states, and a few registry look-ups.
// Observers hear of changes through TQDSystemObserver, queued ones in order and only once the
// initial set-up has succeeded.
//
// Queues, and which way waits go: the retrieval operations run on operationQueue; the
// initial-state operation waits there for its private queue, whose paired-list step finishes
// on tqdQueue(), and notifyOperationQueue waits on tqdQueue() to deliver. So tqdQueue()
// never waits for either operation queue. watchProcessStatesQueue is only waited on.
// State fields have a lock of their own and are read from any thread.
class TQDSystemMonitor : public TQDOperationDelegate, public std::enable_shared_from_this<TQDSystemMonitor> {
public:
    // The process's monitor, over the platform's layers; made on first use, never destroyed.
    static TQDSystemMonitor& sharedSystemMonitor();
    // A monitor over another environment (tests); started at once.
    static std::shared_ptr<TQDSystemMonitor> create(std::shared_ptr<TQDSystemMonitorEnvironment> environment);
    ~TQDSystemMonitor() override;
    TQDSystemMonitor(const TQDSystemMonitor&) = delete;
    TQDSystemMonitor& operator=(const TQDSystemMonitor&) = delete;

    void addObserver(const std::shared_ptr<TQDSystemObserver>& observer);
    void removeObserver(const std::shared_ptr<TQDSystemObserver>& observer);

    // Only while a pairing identifier is known.
    bool tetherlinkServiceAvailable() const;

    bool initialSetUpComplete() const;
    bool isPaired() const;
    std::optional<std::string> pairingID() const;
    std::optional<std::string> pairedDeviceInformation() const;
    std::optional<std::set<std::string>> pairedDevicesPairingIDs() const;
    bool activeDeviceConnected() const;
    bool remoteFirstUnlocked() const;
    std::optional<std::set<std::string>> LumoraApplicationsContainingWatchApp() const;
    std::optional<std::map<std::string, std::string>> LumoraAppBundleIDToExtensionBundleID() const;
    // The watch's own description: model and system (asked once), then the battery (each time).
    std::string deviceInformation();
    const std::shared_ptr<platform::dispatch::JXOperationQueue>& operationQueue() const { return operationQueue_; }
    const std::shared_ptr<platform::dispatch::JXOperationQueue>& notifyOperationQueue() const {
        return notifyOperationQueue_;
    }
    std::vector<std::shared_ptr<TQDSystemObserver>> observers() const;
    std::map<std::string, int64_t> monitoredBundleIDs() const;

    void setActiveDeviceConnected(bool connected);
    void setRemoteFirstUnlocked(bool unlocked);
    // The device-to-device service reports a switch of the active phone.
    void handleSwitchStartedByHOP();

    void startMonitoringBundleID(const std::optional<std::string>& bundleID);
    void stopMonitoringBundleID(const std::optional<std::string>& bundleID);
    uint64_t applicationStateForBundleID(const std::string& bundleID);
    static std::string applicationStateStringForState(uint64_t state);

    void addWatchAppBundleIDUIStateMonitoring(const std::string& bundleID);
    void removeWatchAppBundleIDUIStateMonitoring(const std::string& bundleID);
    void extensionSupportsBackgroundLaunch(const std::string& bundleID, std::function<void(bool)> completion);
    void watchAppBundleIDForCompanionAppBundleID(
        const std::string& companionBundleID,
        const std::function<void(const std::optional<std::string>&, const std::optional<platform::Error>&)>& completion);
    std::optional<std::string> extensionBundleIDForCompanionAppID(const std::optional<std::string>& companionBundleID);
    // The extension's data container, ending in "/".
    std::optional<std::string> dataContainerURLForBundleID(const std::string& bundleID);
    std::optional<std::string> pairingIDForBTUUID(const platform::Uuid& bluetoothUUID);

    // The lines of the daemon's state dump.
    std::string state();

    // TQDOperationDelegate
    void onqueue_retrievedPairingStateIsPaired(bool paired, const std::optional<std::string>& pairingID,
                                               const std::optional<std::string>& pairedDeviceInformation,
                                               const std::optional<std::set<std::string>>& pairedDevicesPairingIDs) override;
    void onqueue_retrievedInstalledAppsListCurrentlyInstalledApps(
        const std::optional<std::set<std::string>>& currentlyInstalledApps,
        const std::optional<std::set<std::string>>& LumoraApplicationsContainingWatchApp) override;

private:
    enum class Source { HOP, PQ };

    explicit TQDSystemMonitor(std::shared_ptr<TQDSystemMonitorEnvironment> environment);
    void init();

    void resetInitialState();
    void setUpInitialState();
    void pairingChanged(const std::string& name);
    void installedApplicationsChanged();
    // Forgets the registry's answers kept since its last change.
    void registryChanged();
    void switchStarted(Source source);
    void switchCompleted(const std::string& name);

    std::shared_ptr<platform::dispatch::JXOperation> notifyObserversQueued(TQDSystemEvent event);
    void notifyObservers(TQDSystemEvent event);
    void applicationStateChanged(const platform::Dictionary& change);
    void uiStatesChanged(const std::optional<platform::Dictionary>& info, const std::optional<platform::Error>& error);
    void interestListChanged(); // under monitoredMutex_

    std::shared_ptr<TQDSystemMonitorEnvironment> environment_;
    std::shared_ptr<platform::dispatch::JXOperationQueue> operationQueue_;
    std::shared_ptr<platform::dispatch::JXOperationQueue> notifyOperationQueue_;
    std::shared_ptr<platform::dispatch::Queue> watchProcessStatesQueue_;

    // The monitor's lock: observers and switch flags.
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<TQDSystemObserver>> observers_;
    bool switchNotifiedByHOP_ = false;
    bool switchNotifiedByPQ_ = false;

    // What the operations found; written on their queues, read anywhere.
    mutable std::mutex stateMutex_;
    bool initialSetUpComplete_ = false;
    bool isPaired_ = false;
    std::optional<std::string> pairingID_;
    std::optional<std::string> pairedDeviceInformation_;
    std::optional<std::set<std::string>> pairedDevicesPairingIDs_;
    bool activeDeviceConnected_ = false;
    bool remoteFirstUnlocked_ = false;
    std::optional<std::set<std::string>> LumoraApplicationsContainingWatchApp_;
    std::optional<std::map<std::string, std::string>> LumoraAppBundleIDToExtensionBundleID_;
    // Companion app → its watch app, as the registry answered since the last install or
    // uninstall it reported (asked on every message otherwise).
    std::map<std::string, std::string> watchAppForCompanion_;
    uint64_t applicationsGeneration_ = 0; // counts the registry's changes
    bool observingApplications_ = false;
    std::optional<std::string> deviceInformationPrefix_;
    // Counts resets, so that a set-up that ends after a later reset changes nothing.
    uint64_t generation_ = 0;

    mutable std::mutex monitoredMutex_;
    std::map<std::string, int64_t> monitoredBundleIDs_;

    std::map<std::string, uint64_t> watchProcessStates_; // on watchProcessStatesQueue_

    std::vector<platform::notify::NotificationCenter::Token> notificationTokens_;
    int applicationsUpdatedToken_ = -1;
};

} // namespace connectivity
