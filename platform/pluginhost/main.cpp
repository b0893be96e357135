// Loads one plug-in bundle, keeps its principal object and runs the main queue. Usage:
// pluginhost <bundle path> <principal class>. Its user defaults are the domain of its
// service manager label.
#include "platform/daemon/Daemon.h"
#include "platform/pluginhost/PluginHost.h"

#include <cstdio>

int main(int argc, char** argv) {
    platform::daemon::Daemon daemon("pluginhost");
    if (argc != 3) {
        std::fprintf(stderr, "usage: pluginhost <bundle path> <principal class>\n");
        return 64;
    }
    auto loaded = platform::pluginhost::PluginHost::load(argv[1], argv[2]);
    if (!loaded)
        daemon.fail("loading the plug-in", loaded.error());
    // Kept for the life of the process: the plug-in lives as long as its host.
    static auto* host = new platform::pluginhost::PluginHost(*loaded);
    (void)host;
    return daemon.run();
}
