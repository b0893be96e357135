// The health-daemon host: makes the daemon object, loads a health plug-in with it and calls the
// plug-in on the daemon's queue as its control service requests. Usage:
// vitalhost <bundle path> <principal class> [--base-declines].
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/homescreen/DRNPITimerTimeline.h"
#include "platform/pluginhost/PluginHost.h"
#include "platform/pluginhost/vitalhost/VitalhostProtocol.h"
#include "platform/pluginhost/vitalhost/VitalhostService.h"
#include "platform/vitalhost/VQRecordingLedger.h"

#include <string>

namespace host = platform::pluginhost;

// The process's one ledger, which the plug-in's copy of the framework records into too.
extern "C" __attribute__((visibility("default"))) void* velbin_vitalhost_ledger() {
    static auto* ledger = new VQRecordingLedger;
    return ledger;
}

// The manual clock the plug-in's timers count on.
extern "C" __attribute__((visibility("default"))) void* velbin_homescreen_timer_timeline() {
    static auto* timeline = new DRNPITimerTimeline;
    return timeline;
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("vitalhost", "Hosts a health-daemon plug-in.",
                                    platform::cli::CommandLine::Kind::Daemon);
    std::string bundle, principal;
    bool baseDeclines = false;
    line.app().add_option("bundle", bundle, "The plug-in bundle's path")->required();
    line.app().add_option("principal", principal, "Its principal class")->required();
    line.app().add_flag("--base-declines", baseDeclines,
                        "The plug-in base declines the daemon (a test fixture)");
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("vitalhost");
    daemon.claim({host::vitalhost::kVitalhostControlService});
    // Kept for the life of the process, with the plug-in made for it.
    static auto* vitalhost = new VQVitalhost;
    vitalhost->setBaseInitDeclines(baseDeclines);
    auto loaded = host::PluginHost::load(bundle, principal, vitalhost);
    if (!loaded)
        daemon.fail("loading the plug-in", loaded.error());
    static auto* plugin = new host::PluginHost(*loaded);
    auto* principalObject = static_cast<VQHealthExtensionsPlugin*>(plugin->principal());
    auto queue = platform::dispatch::Queue::serial(host::vitalhost::kVitalhostDaemonQueue);
    daemon.serve(host::vitalhost::kVitalhostControlService,
                 host::vitalhost::VitalhostService::make(*vitalhost, *principalObject, queue));
    return daemon.run();
}
