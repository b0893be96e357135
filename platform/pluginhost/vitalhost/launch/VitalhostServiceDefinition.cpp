#include "platform/pluginhost/vitalhost/launch/VitalhostServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"
#include "platform/pluginhost/vitalhost/VitalhostProtocol.h"

namespace platform::pluginhost::vitalhost {

Dictionary VitalhostServiceDefinition(const std::string& host, const std::string& bundle,
                                      const std::string& principal) {
    return Dictionary{{"Identifier", kVitalhostLabel},
                      {"Executable", host},
                      {"Arguments", Array{bundle, principal}},
                      {"Services", Dictionary{{kVitalhostControlService, true}}},
                      {"User", int64_t(501)},
                      {"StartOnRequest", false},
                      {"StartWhenLoaded", true},
                      {"RestartOnExit", true}};
}

std::string VitalhostBuiltHostPath() {
    return VITALHOST_PATH;
}

std::string VitalhostBuiltBundlePath() {
    return PULSEWELL_BUNDLE_PATH;
}

Status VitalhostInstallServiceDefinition(const std::string& hostRoot) {
    if (VitalhostBuiltBundlePath().empty())
        return {};
    return daemon::installDefinition(
        hostRoot, VitalhostServiceDefinition(VitalhostBuiltHostPath(), VitalhostBuiltBundlePath()));
}

} // namespace platform::pluginhost::vitalhost
