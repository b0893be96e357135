#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

namespace connectivity {

// What the system monitor tells its observers. Every event is optional: the defaults do
// nothing.
class TQDSystemObserver {
public:
    virtual ~TQDSystemObserver() = default;

    virtual void systemObserverInitialSetUpComplete() {}
    virtual void systemObserverActiveDeviceSwitchStarted() {}
    virtual void systemObserverPairedListChanged() {}
    virtual void systemObserverActiveDeviceConnectedChanged() {}
    virtual void systemObserverRemoteFirstUnlockedChanged() {}
    virtual void systemObserverInstalledApplicationsChanged() {}
    virtual void systemObserverWatchAppUIStatesChanged(const platform::Dictionary& /*info*/) {}
    virtual void systemObserverAppDidTerminateForBundleID(const std::string& /*bundleID*/) {}
    virtual void systemObserverAppDidSuspendForBundleID(const std::string& /*bundleID*/) {}
    virtual void systemObserverProcessStateChangedForBundleID(const std::string& /*bundleID*/) {}

    // How logs name the observer.
    virtual std::string observerDescription() const { return "<TQDSystemObserver>"; }
};

// The events without argument, which the monitor may queue.
enum class TQDSystemEvent {
    InitialSetUpComplete,
    ActiveDeviceSwitchStarted,
    PairedListChanged,
    ActiveDeviceConnectedChanged,
    RemoteFirstUnlockedChanged,
    InstalledApplicationsChanged,
};

std::string_view TQDSystemEventName(TQDSystemEvent event);
void TQDSystemEventDeliver(TQDSystemObserver& observer, TQDSystemEvent event);

} // namespace connectivity
