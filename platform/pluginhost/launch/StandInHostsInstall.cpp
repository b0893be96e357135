#include "platform/pluginhost/launch/StandInHostsInstall.h"

#include "platform/pluginhost/accounts/launch/AccountsHostServiceDefinition.h"
#include "platform/pluginhost/assistant/launch/AssistantHostServiceDefinition.h"

namespace platform::pluginhost {

Status installStandInHosts(const std::string& hostRoot) {
    if (auto status = accounts::AccountsHostInstallServiceDefinition(hostRoot); !status)
        return status;
    return assistant::AssistantHostInstallServiceDefinition(hostRoot);
}

} // namespace platform::pluginhost
