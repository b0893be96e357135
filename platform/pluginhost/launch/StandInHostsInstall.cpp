#include "platform/pluginhost/launch/StandInHostsInstall.h"

#include "platform/pluginhost/accessibility/launch/A11yHostServiceDefinition.h"
#include "platform/pluginhost/accounts/launch/AccountsHostServiceDefinition.h"
#include "platform/pluginhost/assistant/launch/AssistantHostServiceDefinition.h"
#include "platform/pluginhost/bulletin/launch/BulletinHostServiceDefinition.h"
#include "platform/pluginhost/vitalhost/launch/VitalhostServiceDefinition.h"

namespace platform::pluginhost {

Status installStandInHosts(const std::string& hostRoot) {
    if (auto status = accounts::AccountsHostInstallServiceDefinition(hostRoot); !status)
        return status;
    if (auto status = assistant::AssistantHostInstallServiceDefinition(hostRoot); !status)
        return status;
    if (auto status = accessibility::A11yHostInstallServiceDefinition(hostRoot); !status)
        return status;
    if (auto status = bulletin::BulletinHostInstallServiceDefinition(hostRoot); !status)
        return status;
    return vitalhost::VitalhostInstallServiceDefinition(hostRoot);
}

} // namespace platform::pluginhost
