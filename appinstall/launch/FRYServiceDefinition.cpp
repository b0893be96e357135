#include "appinstall/launch/FRYServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"

namespace appinstall {

using platform::Dictionary;

Dictionary FRYServiceDefinition(const std::string& program) {
    return Dictionary{{"Identifier", kFRYServiceLabel},
                      {"Executable", program},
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
