#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/pairing/PQDevice.h"
#include "platform/workspace/RNApplicationProxy.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace connectivity {

// What the system monitor asks of the platform: the paired-device registry, the application
// registry, the watch-app hosting service, the app-state monitor and the device information.
// The daemon's is defaultEnvironment(); tests hand the monitor their own.
class TQDSystemMonitorEnvironment {
public:
    using ProxyBlock = std::function<void(std::shared_ptr<platform::workspace::RNApplicationProxy>)>;
    using UIStateCallback = std::function<void(const std::optional<platform::Dictionary>& info,
                                               const std::optional<platform::Error>& error)>;
    using CapabilitiesCompletion = std::function<void(const std::optional<platform::Dictionary>&,
                                                      const std::optional<platform::Error>&)>;
    using AppStateHandler = std::function<void(const platform::Dictionary& change)>;

    virtual ~TQDSystemMonitorEnvironment() = default;

    virtual std::shared_ptr<platform::pairing::PQDevice> getActivePairedDevice() = 0;
    virtual std::vector<std::shared_ptr<platform::pairing::PQDevice>> getPairedDevices() = 0;
    virtual std::shared_ptr<platform::pairing::PQDevice> deviceForBTDeviceID(const std::string& uuid) = 0;

    virtual void enumerateBundlesOfType(int64_t type, const ProxyBlock& block) = 0;
    virtual std::shared_ptr<platform::workspace::RNApplicationProxy>
    applicationProxyForCompanionIdentifier(const std::string& identifier) = 0;
    virtual std::shared_ptr<platform::workspace::RNAddonkitProxy>
    addonKitProxyForIdentifier(const std::string& identifier) = 0;

    virtual std::optional<std::string>
    extensionIdentifieForCompanionApplicationBundleIdentifier(const std::string& companion) = 0;
    // Runs `changed` (on any thread) whenever the registry installs or uninstalls an app, from
    // the first call on; an environment without a registry to watch never runs it.
    virtual void observeApplicationChanges(std::function<void()> changed) { (void)changed; }
    virtual void startObservingDialkitApplicationUIActiveStateInfo(const std::set<std::string>& bundleIDs,
                                                                   uint64_t interestedStateTypes,
                                                                   UIStateCallback callback) = 0;
    virtual void addObservedDialkitApplicationUIActiveState(const std::string& bundleID) = 0;
    virtual void removeObservedDialkitApplicationUIActiveState(const std::string& bundleID) = 0;
    virtual void fetchExtensionCapabilitiesForAppBundleID(const std::string& bundleID,
                                                          CapabilitiesCompletion completion) = 0;

    // The app-state monitor; the handler is called on a queue of its own. Cleared before the
    // environment's owner goes.
    virtual void setApplicationStateHandler(AppStateHandler handler) = 0;
    virtual void updateInterestedBundleIDs(const std::vector<std::string>& bundleIDs) = 0;
    virtual uint64_t applicationStateForApplication(const std::string& bundleID) = 0;
    // How the app-state monitor appears in the state dump.
    virtual std::string applicationStateMonitorDescription() const = 0;

    virtual platform::Dictionary copyMultipleAnswers(const std::vector<std::string>& keys) = 0;
};

// Over this process's platform layers: hopd's registry, workspaced, the hosting state and the
// app states in the notification hub.
std::shared_ptr<TQDSystemMonitorEnvironment> defaultEnvironment();

} // namespace connectivity
