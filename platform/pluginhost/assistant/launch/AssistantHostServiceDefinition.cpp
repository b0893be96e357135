#include "platform/pluginhost/assistant/launch/AssistantHostServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"
#include "platform/pluginhost/assistant/AssistantHostProtocol.h"

namespace platform::pluginhost::assistant {

Dictionary AssistantHostServiceDefinition(const std::string& host, const std::string& bundle,
                                          const std::string& principal) {
    return Dictionary{{"Identifier", kAssistantHostLabel},
                      {"Executable", host},
                      {"Arguments", Array{bundle, principal}},
                      {"Services", Dictionary{{kAssistantHostControlService, true}}},
                      {"User", int64_t(501)},
                      {"StartOnRequest", false},
                      {"StartWhenLoaded", true},
                      {"RestartOnExit", true}};
}

std::string AssistantHostBuiltHostPath() {
    return ASSISTANTHOST_PATH;
}

std::string AssistantHostBuiltBundlePath() {
    return CUECARD_BUNDLE_PATH;
}

Status AssistantHostInstallServiceDefinition(const std::string& hostRoot) {
    if (AssistantHostBuiltBundlePath().empty())
        return {};
    return daemon::installDefinition(
        hostRoot, AssistantHostServiceDefinition(AssistantHostBuiltHostPath(),
                                                 AssistantHostBuiltBundlePath()));
}

} // namespace platform::pluginhost::assistant
