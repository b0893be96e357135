/*
 * Gives the monitor tests a scripted platform, a recording observer, a log capture and a way to
 * run the main queue. A test sets the fake's fields, hands the fake to the monitor, adds the
 * recorder as observer, and then alternates between firing events and pumping the main queue until
 * the recorder or the log shows the result. The fake has to outlive its use by the monitor, which
 * the tests get by sharing ownership. Its fields are open to the test, but its mutex must be held
 * while other threads may be using them.
 */
#pragma once

#include "connectivity/monitor/TQDSystemMonitor.h"
#include "connectivity/monitor/TQDSystemMonitorEnvironment.h"
#include "connectivity/monitor/TQDSystemObserver.h"
#include "platform/log/LogSink.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace monitortest {

using platform::Dictionary;

// A paired phone as the registry describes it.
std::shared_ptr<platform::pairing::PQDevice> phone(const std::string& pairingID, const std::string& bluetoothID,
                                                   const std::string& name = "Anna's phone");

// The platform as a test sets it: every answer is a field, every call is counted.
class FakeEnvironment : public connectivity::TQDSystemMonitorEnvironment {
public:
    std::shared_ptr<platform::pairing::PQDevice> getActivePairedDevice() override;
    std::vector<std::shared_ptr<platform::pairing::PQDevice>> getPairedDevices() override;
    std::shared_ptr<platform::pairing::PQDevice> deviceForBTDeviceID(const std::string& uuid) override;
    // Only type 1 has records, those in apps; the block runs without the mutex held.
    void enumerateBundlesOfType(int64_t type, const ProxyBlock& block) override;
    std::shared_ptr<platform::workspace::RNApplicationProxy>
    applicationProxyForCompanionIdentifier(const std::string& id) override;
    std::shared_ptr<platform::workspace::RNAddonkitProxy> addonKitProxyForIdentifier(const std::string& id) override;
    std::optional<std::string> extensionIdentifieForCompanionApplicationBundleIdentifier(const std::string& c) override;
    void observeApplicationChanges(std::function<void()> changed) override;
    void startObservingDialkitApplicationUIActiveStateInfo(const std::set<std::string>& bundleIDs, uint64_t types,
                                                           UIStateCallback callback) override;
    void addObservedDialkitApplicationUIActiveState(const std::string& bundleID) override;
    void removeObservedDialkitApplicationUIActiveState(const std::string& bundleID) override;
    // Answers synchronously from the capabilities field.
    void fetchExtensionCapabilitiesForAppBundleID(const std::string& bundleID, CapabilitiesCompletion c) override;
    void setApplicationStateHandler(AppStateHandler handler) override;
    void updateInterestedBundleIDs(const std::vector<std::string>& bundleIDs) override;
    uint64_t applicationStateForApplication(const std::string& bundleID) override;
    // Fixed text, which the state dump test expects in its "Monitor:" line.
    std::string applicationStateMonitorDescription() const override { return "<FakeAppStateMonitor>"; }
    Dictionary copyMultipleAnswers(const std::vector<std::string>& keys) override;

    // As the app-state monitor reports a change, on a thread of its own.
    void reportApplicationState(const std::string& bundleID, uint64_t state);
    // As the hosting service calls back.
    void reportUIStates(const std::optional<Dictionary>& info, const std::optional<platform::Error>& error);

    // active may be null for an unpaired watch, and it need not occur in devices.
    void setPairing(std::shared_ptr<platform::pairing::PQDevice> active,
                    std::vector<std::shared_ptr<platform::pairing::PQDevice>> devices);
    // Counts requests for the active phone, not those for the list.
    int pairingQueries() const;
    int extensionQueries() const;
    int companionQueries() const;
    // As the registry reports an install or uninstall.
    void reportApplicationsChanged();

    // Public so that a test can change several fields as one step while the monitor runs. It is
    // not recursive: release it before calling a method of the fake that locks it. Mutable,
    // because the const counters lock it too.
    mutable std::mutex mutex;
    std::vector<Dictionary> apps; // application records of type 1
    // Plug-in records by bundle identifier, turned into proxies when asked for.
    std::map<std::string, Dictionary> plugIns;
    // Companion application identifier to extension identifier.
    std::map<std::string, std::string> extensions;
    std::map<std::string, Dictionary> capabilities;
    // What a direct query answers; an absent bundle reads as 0. Writing here fires no callback,
    // whereas reportApplicationState does both.
    std::map<std::string, uint64_t> appStates;
    Dictionary answers;
    // One entry for each update, oldest first, so back() is the list in force.
    std::vector<std::vector<std::string>> interestLists;
    // Bundles observed at the moment: removal takes them out again.
    std::set<std::string> uiObserved;
    uint64_t uiTypes = 0;
    // Set by the start of the observation, and true only if that came with an empty set of
    // bundles.
    bool uiStarted = false;

private:
    std::shared_ptr<platform::pairing::PQDevice> active_;
    std::vector<std::shared_ptr<platform::pairing::PQDevice>> devices_;
    int pairingQueries_ = 0;
    int extensionQueries_ = 0;
    int companionQueries_ = 0;
    // Empty until an observer registers, which reportApplicationsChanged allows for.
    std::function<void()> applicationsChanged_;
    UIStateCallback uiCallback_;
    // Has to be set before reportApplicationState is called, which calls it unconditionally.
    AppStateHandler appStateHandler_;
};

// Writes down every event it hears, as "event" or "event:bundle".
class Recorder : public connectivity::TQDSystemObserver {
public:
    void systemObserverInitialSetUpComplete() override { add("setUp"); }
    void systemObserverActiveDeviceSwitchStarted() override { add("switch"); }
    void systemObserverPairedListChanged() override { add("paired"); }
    void systemObserverActiveDeviceConnectedChanged() override { add("connected"); }
    void systemObserverRemoteFirstUnlockedChanged() override { add("unlocked"); }
    void systemObserverInstalledApplicationsChanged() override { add("apps"); }
    // Also keeps the dictionary; the event itself is the plain "ui", without a bundle.
    void systemObserverWatchAppUIStatesChanged(const Dictionary& info) override;
    void systemObserverAppDidTerminateForBundleID(const std::string& id) override { add("terminate:" + id); }
    void systemObserverAppDidSuspendForBundleID(const std::string& id) override { add("suspend:" + id); }
    void systemObserverProcessStateChangedForBundleID(const std::string& id) override { add("state:" + id); }

    // Returns a copy, so the result stays as it was while further events arrive.
    std::vector<std::string> events() const;
    // Counts exact matches: "state" does not count "state:com.example.a".
    size_t count(const std::string& event) const;
    void clear();
    std::vector<Dictionary> uiStates() const;

private:
    void add(std::string event);
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<Dictionary> uiStates_;
};

// Every log line of the process while it lives.
class LogCapture {
public:
    // Capturing starts here, so construct it before the action whose lines are wanted; earlier
    // lines are not seen.
    LogCapture();
    ~LogCapture();
    bool contains(const std::string& text, int level = -1) const;
    size_t count(const std::string& text) const;
    size_t countStartingWith(const std::string& prefix) const;

private:
    // Shared with the installed sink, which may still be running when the capture is destroyed.
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<platform::log::LogLine>> lines_ = std::make_shared<std::vector<platform::log::LogLine>>();
};

// Runs the main queue until pred holds, for at most ten seconds of real time.
bool runMainUntil(const std::function<bool()>& pred);

} // namespace monitortest
