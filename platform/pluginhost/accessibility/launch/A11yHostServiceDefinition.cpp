#include "platform/pluginhost/accessibility/launch/A11yHostServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"
#include "platform/pluginhost/accessibility/A11yHostProtocol.h"

namespace platform::pluginhost::accessibility {

Dictionary A11yHostServiceDefinition(const std::string& host, const std::string& bundle,
                                     const std::string& principal) {
    return Dictionary{{"Identifier", kA11yHostLabel},
                      {"Executable", host},
                      {"Arguments", Array{bundle, principal}},
                      {"Services", Dictionary{{kA11yHostControlService, true}}},
                      {"User", int64_t(501)},
                      {"StartOnRequest", false},
                      {"StartWhenLoaded", true},
                      {"RestartOnExit", true}};
}

std::string A11yHostBuiltHostPath() {
    return A11YHOST_PATH;
}

std::string A11yHostBuiltBundlePath() {
    return SPEAKSLATE_BUNDLE_PATH;
}

Status A11yHostInstallServiceDefinition(const std::string& hostRoot) {
    if (A11yHostBuiltBundlePath().empty())
        return {};
    return daemon::installDefinition(
        hostRoot, A11yHostServiceDefinition(A11yHostBuiltHostPath(), A11yHostBuiltBundlePath()));
}

} // namespace platform::pluginhost::accessibility
