#include "consent/launch/PRVServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"

namespace grantd {

using platform::Dictionary;

static Dictionary launchEvents() {
    return Dictionary{
        {kPRVDistributedEventStream,
         Dictionary{{"Application Uninstalled",
                     Dictionary{{"Notification", "Application Uninstalled"}}}}},
        {kPRVNotifyEventStream,
         Dictionary{{"com.velbin.mittlet.applications.updated",
                     Dictionary{{"Notification", "com.velbin.mittlet.applications.updated"}}}}}};
}

Dictionary PRVServiceDefinition(const std::string& program, const std::string& hostRoot) {
    const std::string home = hostRoot + kPRVMobileHome;
    return Dictionary{{"Identifier", kPRVServiceLabel},
                      {"Executable", program},
                      {"Services", Dictionary{{kPRVServiceName, true}}},
                      {"WakeEvents", launchEvents()},
                      {"Environment", Dictionary{{"HOME", home}, {"TMPDIR", home + "/tmp"}}},
                      {"StartOnRequest", true},
                      {"RestartOnExit", false}};
}

std::string PRVBuiltProgramPath() {
    return GRANTD_PROGRAM_PATH;
}

platform::Status PRVInstallServiceDefinition(const std::string& hostRoot) {
    return platform::daemon::installDefinition(
        hostRoot, PRVServiceDefinition(PRVBuiltProgramPath(), hostRoot));
}

} // namespace grantd
