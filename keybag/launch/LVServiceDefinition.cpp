#include "keybag/launch/LVServiceDefinition.h"

#include "keybag/daemon/LVNotificationPort.h"
#include "keybag/daemon/LVStartup.h"
#include "keybag/service/LVTUBEProtocol.h"
#include "keybag/sessions/LVUserLookupService.h"
#include "keybag/userswitch/RDProtocols.h"
#include "platform/daemon/InstallDefinition.h"

namespace lockvaultd {

using platform::Dictionary;

// Every name the daemon serves; the notification port is one too, so the key store's messages
// wait in its socket while the daemon restarts.
static Dictionary services() {
    return Dictionary{{kLVTUBEServiceName, true},
                      {kRDServiceName, true},
                      {kLVUserLookupServiceName, true},
                      {kLVNotificationPortName, true}};
}

// The kernel posts the first unlock under the event's own name.
static Dictionary launchEvents() {
    return Dictionary{
        {kLVNotificationMatchingStream,
         Dictionary{{kLVFirstUnlockEvent, Dictionary{{"Notification", kLVFirstUnlockEvent}}}}}};
}

Dictionary LVServiceDefinition(const std::string& program) {
    // Never idle-exits: the daemon has no stop state, so it runs from boot and comes back
    // whenever it ends.
    return Dictionary{{"Identifier", kLVServiceLabel}, {"Executable", program},
                      {"Services", services()},        {"WakeEvents", launchEvents()},
                      {"StartOnRequest", false},       {"StartWhenLoaded", true},
                      {"RestartOnExit", true}};
}

Dictionary LVEarlyBootDefinition(const std::string& program) {
    return Dictionary{{"Identifier", kLVEarlyBootLabel},
                      {"Executable", program},
                      {"Arguments", platform::Array{"--init"}},
                      {"BootTask", true}};
}

std::string LVBuiltProgramPath() {
    return LOCKVAULTD_PROGRAM_PATH;
}

platform::Status LVInstallServiceDefinition(const std::string& hostRoot) {
    return platform::daemon::installDefinition(hostRoot, LVServiceDefinition(LVBuiltProgramPath()));
}

platform::Status LVInstallEarlyBootDefinition(const std::string& hostRoot) {
    return platform::daemon::installDefinition(hostRoot,
                                               LVEarlyBootDefinition(LVBuiltProgramPath()));
}

} // namespace lockvaultd
