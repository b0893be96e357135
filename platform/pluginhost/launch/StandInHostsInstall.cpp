#include "platform/pluginhost/launch/StandInHostsInstall.h"

#include "platform/pluginhost/accounts/launch/AccountsHostServiceDefinition.h"

namespace platform::pluginhost {

Status installStandInHosts(const std::string& hostRoot) {
    return accounts::AccountsHostInstallServiceDefinition(hostRoot);
}

} // namespace platform::pluginhost
