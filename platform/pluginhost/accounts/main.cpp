// The accounts host: loads a data-class owner plug-in and asks it what the accounts daemon
// asks, as its control service requests. Usage: accountshost <bundle path> <principal class>.
#include "platform/accounts/ACDDataclassOwner.h"
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/pluginhost/PluginHost.h"
#include "platform/pluginhost/accounts/AccountsHostProtocol.h"
#include "platform/pluginhost/accounts/AccountsHostService.h"

#include <string>

namespace host = platform::pluginhost;

int main(int argc, char** argv) {
    platform::cli::CommandLine line("accountshost", "Hosts a data-class owner plug-in.",
                                    platform::cli::CommandLine::Kind::Daemon);
    std::string bundle, principal;
    line.app().add_option("bundle", bundle, "The plug-in bundle's path")->required();
    line.app().add_option("principal", principal, "Its principal class")->required();
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("accountshost");
    daemon.claim({host::accounts::kAccountsHostControlService});
    auto loaded = host::PluginHost::load(bundle, principal);
    if (!loaded)
        daemon.fail("loading the plug-in", loaded.error());
    // Kept for the life of the process: the plug-in lives as long as its host.
    static auto* plugin = new host::PluginHost(*loaded);
    auto* owner = static_cast<platform::accounts::ACDDataclassOwner*>(plugin->principal());
    auto requests = platform::dispatch::Queue::serial("com.velbin.accountshost.requests");
    daemon.serve(host::accounts::kAccountsHostControlService,
                 host::accounts::AccountsHostService::make(
                     *owner, platform::accounts::ACAccountStore(), requests));
    return daemon.run();
}
