// The bulletin host: loads a data-provider plug-in, keeps its principal object and calls it
// from its own thread as its control service requests. Usage:
// bulletinhost <bundle path> <principal class>.
#include "platform/bulletin/PWBulletinHost.h"
#include "platform/bulletin/PWDataProvider.h"
#include "platform/cli/CommandLine.h"
#include "platform/coaching/RGCoachingService.h"
#include "platform/daemon/Daemon.h"
#include "platform/homescreen/DRNPITimerTimeline.h"
#include "platform/homescreen/DRNSComplicationService.h"
#include "platform/homescreen/DRNSUITriggerRegistration.h"
#include "platform/pluginhost/PluginHost.h"
#include "platform/pluginhost/bulletin/BulletinHostProtocol.h"
#include "platform/pluginhost/bulletin/BulletinHostService.h"

#include <string>

namespace host = platform::pluginhost;
namespace pw = platform::bulletin;

// The process's one bulletin host, which the plug-in's copy of the framework finds too.
extern "C" __attribute__((visibility("default"))) void* velbin_bulletin_host() {
    static auto* bulletinHost = new pw::PWBulletinHost;
    return bulletinHost;
}

// The home screen's services the plug-in reaches, one each in the process.
extern "C" __attribute__((visibility("default"))) void* velbin_homescreen_ui_triggers() {
    static auto* registration = new DRNSUITriggerRegistration;
    return registration;
}
extern "C" __attribute__((visibility("default"))) void* velbin_homescreen_timer_timeline() {
    static auto* timeline = new DRNPITimerTimeline;
    return timeline;
}
extern "C" __attribute__((visibility("default"))) void* velbin_homescreen_complications() {
    static auto* service = new DRNSComplicationService;
    return service;
}

// The main queue its main thread drains: a plug-in's own copy of the dispatch library has a
// main queue of its own that nobody runs.
extern "C" __attribute__((visibility("default"))) void* velbin_main_queue() {
    static auto* queue =
        new std::shared_ptr<platform::dispatch::Queue>(platform::dispatch::mainQueue());
    return queue;
}

// The health services library's far end, which the plug-in's store reaches.
extern "C" __attribute__((visibility("default"))) void* velbin_coaching_service() {
    static auto* service = new RGCoachingService;
    return service;
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("bulletinhost", "Hosts a bulletin data-provider plug-in.",
                                    platform::cli::CommandLine::Kind::Daemon);
    std::string bundle, principal;
    line.app().add_option("bundle", bundle, "The plug-in bundle's path")->required();
    line.app().add_option("principal", principal, "Its principal class")->required();
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("bulletinhost");
    daemon.claim({host::bulletin::kBulletinHostControlService});
    auto loaded = host::PluginHost::load(bundle, principal);
    if (!loaded)
        daemon.fail("loading the plug-in", loaded.error());
    // Kept for the life of the process: the plug-in lives as long as its host.
    static auto* plugin = new host::PluginHost(*loaded);
    auto* provider = static_cast<pw::PWDataProvider*>(plugin->principal());
    auto hostQueue = platform::dispatch::Queue::serial(host::bulletin::kBulletinHostProviderQueue);
    pw::PWBulletinHost::shared().attach(provider, hostQueue);
    daemon.serve(host::bulletin::kBulletinHostControlService,
                 host::bulletin::BulletinHostService::make(*provider, hostQueue));
    return daemon.run();
}
