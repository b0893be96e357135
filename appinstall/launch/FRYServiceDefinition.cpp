#include "appinstall/launch/FRYServiceDefinition.h"

#include "appinstall/FRYLaunchEventHandler.h"
#include "appinstall/FRYWristelApplicationManagerProtocol.h"
#include "appinstall/FRYWristelMaintenanceScheduler.h"
#include "platform/daemon/InstallDefinition.h"

namespace appinstall {

using platform::Dictionary;

static Dictionary onNotification(const char* name) {
    return Dictionary{{"Notification", name}};
}

// The registry's notices on the distributed stream, the profile store's on the other; each
// event is named by its notification.
static Dictionary launchEvents() {
    const Dictionary registry{
        {kFRYApplicationRegisteredNotification, onNotification(kFRYApplicationRegisteredNotification)},
        {kFRYApplicationUnregisteredNotification, onNotification(kFRYApplicationUnregisteredNotification)}};
    const Dictionary profiles{{kFRYProfileInstalledNotification, onNotification(kFRYProfileInstalledNotification)}};
    return Dictionary{{kFRYDistributedEventStream, registry}, {kFRYNotifyEventStream, profiles}};
}

Dictionary FRYServiceDefinition(const std::string& program) {
    return Dictionary{
        {"Identifier", kFRYServiceLabel},
        {"Executable", program},
        {"Services", Dictionary{{kFRYApplicationManagerServiceName, true}}},
        {"WakeEvents", launchEvents()},
        // The same criteria the daemon checks in with, so its check-in keeps the schedule.
        {"Activities",
         Dictionary{{kFRYMaintenanceActivityName, FRYWristelMaintenanceScheduler::activityCriteria()}}},
        {"StartOnRequest", false},
        {"StartWhenLoaded", true},
        {"RestartOnExit", true}};
}

std::string FRYBuiltProgramPath() {
    return WAREFERRYD_PROGRAM_PATH;
}

platform::Status FRYInstallServiceDefinition(const std::string& hostRoot) {
    return platform::daemon::installDefinition(hostRoot, FRYServiceDefinition(FRYBuiltProgramPath()));
}

} // namespace appinstall
