#include "connectivity/monitor/TQDSystemObserver.h"

namespace connectivity {

namespace {

struct EventRow {
    TQDSystemEvent event;
    std::string_view name;
    void (TQDSystemObserver::*method)();
};

constexpr EventRow kEvents[] = {
    {TQDSystemEvent::InitialSetUpComplete, "systemObserverInitialSetUpComplete",
     &TQDSystemObserver::systemObserverInitialSetUpComplete},
    {TQDSystemEvent::ActiveDeviceSwitchStarted, "systemObserverActiveDeviceSwitchStarted",
     &TQDSystemObserver::systemObserverActiveDeviceSwitchStarted},
    {TQDSystemEvent::PairedListChanged, "systemObserverPairedListChanged",
     &TQDSystemObserver::systemObserverPairedListChanged},
    {TQDSystemEvent::ActiveDeviceConnectedChanged, "systemObserverActiveDeviceConnectedChanged",
     &TQDSystemObserver::systemObserverActiveDeviceConnectedChanged},
    {TQDSystemEvent::RemoteFirstUnlockedChanged, "systemObserverRemoteFirstUnlockedChanged",
     &TQDSystemObserver::systemObserverRemoteFirstUnlockedChanged},
    {TQDSystemEvent::InstalledApplicationsChanged, "systemObserverInstalledApplicationsChanged",
     &TQDSystemObserver::systemObserverInstalledApplicationsChanged},
};

const EventRow& row(TQDSystemEvent event) {
    for (const auto& r : kEvents)
        if (r.event == event)
            return r;
    return kEvents[0];
}

} // namespace

std::string_view TQDSystemEventName(TQDSystemEvent event) { return row(event).name; }

void TQDSystemEventDeliver(TQDSystemObserver& observer, TQDSystemEvent event) {
    (observer.*row(event).method)();
}

} // namespace connectivity
