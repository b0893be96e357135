// Loads one plug-in bundle, keeps its principal object and runs the main queue. Usage:
// pluginhost <bundle path> <principal class>. Its user defaults are the domain of its
// service manager label.
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/pluginhost/PluginHost.h"

#include <string>

int main(int argc, char** argv) {
    platform::cli::CommandLine line("pluginhost", "Hosts one plug-in bundle.",
                                    platform::cli::CommandLine::Kind::Daemon);
    std::string bundle, principal;
    line.app().add_option("bundle", bundle, "The plug-in bundle's path")->required();
    line.app().add_option("principal", principal, "Its principal class")->required();
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("pluginhost");
    auto loaded = platform::pluginhost::PluginHost::load(bundle, principal);
    if (!loaded)
        daemon.fail("loading the plug-in", loaded.error());
    // Kept for the life of the process: the plug-in lives as long as its host.
    static auto* host = new platform::pluginhost::PluginHost(*loaded);
    (void)host;
    return daemon.run();
}
