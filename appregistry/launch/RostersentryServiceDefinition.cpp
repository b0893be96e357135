#include "appregistry/launch/RostersentryServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"

namespace appregistry {

using platform::Array;
using platform::Dictionary;

Dictionary RostersentryServiceDefinition(const std::string& host, const std::string& bundle) {
    return Dictionary{{"Identifier", kRostersentryLabel},
                      {"Executable", host},
                      {"Arguments", Array{bundle, kRostersentryPrincipal}},
                      {"StartOnRequest", false},
                      {"StartWhenLoaded", true},
                      {"RestartOnExit", true}};
}

std::string RostersentryBuiltHostPath() {
    return ROSTERSENTRY_HOST_PATH;
}

std::string RostersentryBuiltBundlePath() {
    return ROSTERSENTRY_BUNDLE_PATH;
}

platform::Status RostersentryInstallServiceDefinition(const std::string& hostRoot) {
    return platform::daemon::installDefinition(
        hostRoot, RostersentryServiceDefinition(RostersentryBuiltHostPath(), RostersentryBuiltBundlePath()));
}

} // namespace appregistry
