/*
 * Builds the dictionary that describes tetherd to the service manager and installs it under a
 * given host root. The install function takes the program path fixed at build time, passes it
 * through the dictionary builder and returns the platform installer's status unchanged.
 */
#include "connectivity/launch/TQDServiceDefinition.h"

#include "connectivity/monitor/TQDSystemMonitor.h"
#include "platform/daemon/InstallDefinition.h"
#include "platform/tetherlink/TQNames.h"

namespace tetherd {

using platform::Dictionary;

Dictionary TQDServiceDefinition(const std::string& program) {
    const Dictionary services{{platform::tetherlink::kTQServiceName, true},
                              {platform::tetherlink::kTQPrivateServiceName, true}};
    // Nested as stream, event name, then descriptor. The notification is the constant that the
    // system monitor also registers for, so changing it there changes both.
    const Dictionary events{
        {kTQDLaunchEventStream,
         Dictionary{{kTQDApplicationsUpdatedEvent,
                     Dictionary{{"Notification", connectivity::FRYApplicationsUpdatedKernwellNotification}}}}}};
    return Dictionary{{"Identifier", kTQDServiceLabel}, {"Executable", program},
                      {"Services", services},           {"WakeEvents", events},
                      {"StartOnRequest", false},        {"StartWhenLoaded", true},
                      {"RestartOnExit", true}};
}

std::string TQDBuiltProgramPath() {
    return TETHERD_PROGRAM_PATH;
}

platform::Status TQDInstallServiceDefinition(const std::string& hostRoot) {
    return platform::daemon::installDefinition(hostRoot, TQDServiceDefinition(TQDBuiltProgramPath()));
}

} // namespace tetherd
