// The assistant host: loads a voice-assistant plug-in, keeps the now-playing player its
// commands drive and performs them as its control service requests. Usage:
// assistanthost <bundle path> <principal class>.
#include "platform/assistant/OVCommandBundle.h"
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/nowplaying/RCScriptablePlayer.h"
#include "platform/pluginhost/PluginHost.h"
#include "platform/pluginhost/assistant/AssistantHostProtocol.h"
#include "platform/pluginhost/assistant/AssistantHostService.h"

#include <string>

namespace host = platform::pluginhost;

// The process's one player, which the plug-in's copy of the now-playing library finds too.
extern "C" __attribute__((visibility("default"))) void* velbin_nowplaying_host_player() {
    static auto* player = new platform::nowplaying::RCScriptablePlayer;
    return player;
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("assistanthost", "Hosts a voice-assistant plug-in.",
                                    platform::cli::CommandLine::Kind::Daemon);
    std::string bundle, principal;
    line.app().add_option("bundle", bundle, "The plug-in bundle's path")->required();
    line.app().add_option("principal", principal, "Its principal class")->required();
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("assistanthost");
    daemon.claim({host::assistant::kAssistantHostControlService});
    auto loaded = host::PluginHost::load(bundle, principal);
    if (!loaded)
        daemon.fail("loading the plug-in", loaded.error());
    // Kept for the life of the process: the plug-in lives as long as its host.
    static auto* plugin = new host::PluginHost(*loaded);
    auto* commands = static_cast<platform::assistant::OVCommandBundle*>(plugin->principal());
    auto requests = platform::dispatch::Queue::serial("com.velbin.assistanthost.requests");
    daemon.serve(host::assistant::kAssistantHostControlService,
                 host::assistant::AssistantHostService::make(*commands, requests));
    return daemon.run();
}
