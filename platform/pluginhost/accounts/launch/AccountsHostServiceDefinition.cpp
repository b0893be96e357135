#include "platform/pluginhost/accounts/launch/AccountsHostServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"
#include "platform/pluginhost/accounts/AccountsHostProtocol.h"

namespace platform::pluginhost::accounts {

Dictionary AccountsHostServiceDefinition(const std::string& host, const std::string& bundle,
                                         const std::string& principal) {
    return Dictionary{{"Identifier", kAccountsHostLabel},
                      {"Executable", host},
                      {"Arguments", Array{bundle, principal}},
                      {"Services", Dictionary{{kAccountsHostControlService, true}}},
                      {"User", kMobileUser},
                      {"StartOnRequest", false},
                      {"StartWhenLoaded", true},
                      {"RestartOnExit", true}};
}

std::string AccountsHostBuiltHostPath() {
    return ACCOUNTSHOST_PATH;
}

std::string AccountsHostBuiltBundlePath() {
    return DATEBOOK_BUNDLE_PATH;
}

Status AccountsHostInstallServiceDefinition(const std::string& hostRoot) {
    if (AccountsHostBuiltBundlePath().empty())
        return {};
    return daemon::installDefinition(
        hostRoot,
        AccountsHostServiceDefinition(AccountsHostBuiltHostPath(), AccountsHostBuiltBundlePath()));
}

} // namespace platform::pluginhost::accounts
