#include "connectivity/monitor/TQDSystemMonitorEnvironment.h"

#include "platform/appstate/TRXApplicationStateMonitor.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/pairing/PQPairedDeviceRegistry.h"
#include "platform/workspace/MXCompanionConnection.h"
#include "platform/workspace/MXWristelApplicationManagerConnection.h"
#include "platform/workspace/RNApplicationWorkspace.h"

#include <cstdio>

namespace connectivity {

namespace {

namespace ws = platform::workspace;
namespace pq = platform::pairing;

// Hands every install and uninstall of the registry to one function.
class ApplicationChanges final : public ws::RNApplicationWorkspaceObserverProtocol {
public:
    explicit ApplicationChanges(std::function<void()> changed) : changed_(std::move(changed)) {}
    void applicationsDidInstall(const ws::ProxyList&) override { changed_(); }
    void applicationsDidUninstall(const ws::ProxyList&) override { changed_(); }

private:
    std::function<void()> changed_;
};

class PlatformEnvironment final : public TQDSystemMonitorEnvironment {
public:
    std::shared_ptr<pq::PQDevice> getActivePairedDevice() override { return registry().getActivePairedDevice(); }
    std::vector<std::shared_ptr<pq::PQDevice>> getPairedDevices() override { return registry().getPairedDevices(); }
    std::shared_ptr<pq::PQDevice> deviceForBTDeviceID(const std::string& uuid) override {
        return registry().deviceForBTDeviceID(uuid);
    }

    void enumerateBundlesOfType(int64_t type, const ProxyBlock& block) override {
        ws::RNApplicationWorkspace::defaultWorkspace().enumerateBundlesOfType(type, block);
    }
    std::shared_ptr<ws::RNApplicationProxy> applicationProxyForCompanionIdentifier(const std::string& id) override {
        return ws::applicationProxyForCompanionIdentifier(id);
    }
    std::shared_ptr<ws::RNAddonkitProxy> addonKitProxyForIdentifier(const std::string& id) override {
        return ws::addonKitProxyForIdentifier(id);
    }

    std::optional<std::string> extensionIdentifieForCompanionApplicationBundleIdentifier(const std::string& companion) override {
        return ws::MXCompanionConnection().extensionIdentifieForCompanionApplicationBundleIdentifier(companion);
    }
    void observeApplicationChanges(std::function<void()> changed) override {
        applicationChanges_ = std::make_shared<ApplicationChanges>(std::move(changed));
        ws::RNApplicationWorkspace::defaultWorkspace().addObserver(applicationChanges_);
    }
    void startObservingDialkitApplicationUIActiveStateInfo(const std::set<std::string>& bundleIDs, uint64_t types,
                                                           UIStateCallback callback) override {
        hosting_.startObservingDialkitApplicationUIActiveStateInfo(bundleIDs, types, std::move(callback));
    }
    void addObservedDialkitApplicationUIActiveState(const std::string& bundleID) override {
        hosting_.addObservedDialkitApplicationUIActiveState(bundleID);
    }
    void removeObservedDialkitApplicationUIActiveState(const std::string& bundleID) override {
        hosting_.removeObservedDialkitApplicationUIActiveState(bundleID);
    }
    void fetchExtensionCapabilitiesForAppBundleID(const std::string& bundleID, CapabilitiesCompletion completion) override {
        hosting_.fetchExtensionCapabilitiesForAppBundleID(bundleID, completion);
    }

    void setApplicationStateHandler(AppStateHandler handler) override { appStates_.setHandler(std::move(handler)); }
    void updateInterestedBundleIDs(const std::vector<std::string>& bundleIDs) override {
        appStates_.updateInterestedBundleIDs(bundleIDs);
    }
    uint64_t applicationStateForApplication(const std::string& bundleID) override {
        return appStates_.applicationStateForApplication(bundleID);
    }
    std::string applicationStateMonitorDescription() const override {
        char text[64];
        std::snprintf(text, sizeof text, "<TRXApplicationStateMonitor %p>", static_cast<const void*>(&appStates_));
        return text;
    }

    platform::Dictionary copyMultipleAnswers(const std::vector<std::string>& keys) override {
        return QDCopyMultipleAnswers(keys);
    }

private:
    std::shared_ptr<ApplicationChanges> applicationChanges_;
    static pq::PQPairedDeviceRegistry& registry() { return pq::PQPairedDeviceRegistry::sharedInstance(); }

    ws::MXWristelApplicationManagerConnection hosting_;
    platform::appstate::TRXApplicationStateMonitor appStates_;
};

} // namespace

std::shared_ptr<TQDSystemMonitorEnvironment> defaultEnvironment() {
    // The registry listens from its first use on, so that its notifications reach the monitor.
    pq::PQPairedDeviceRegistry::sharedInstance();
    return std::make_shared<PlatformEnvironment>();
}

} // namespace connectivity
