// The accessibility host: a process that shows calendar bulletins (its view classes defined in
// the accessibility runtime, which it shares with the bundle) with an accessibility bundle
// loaded into it, initialised when its control service asks. Usage:
// a11yhost <bundle path> <principal class>.
#include "platform/a11y/WUAccessibilityBundle.h"
#include "platform/a11y/WURuntime.h"
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/pluginhost/PluginHost.h"
#include "platform/pluginhost/accessibility/A11yHostProtocol.h"
#include "platform/pluginhost/accessibility/A11yHostService.h"
#include "platform/pluginhost/accessibility/BulletinViewClasses.h"

#include <string>

namespace host = platform::pluginhost;

// The process's one runtime, which the bundle's copy of the runtime library finds too.
extern "C" __attribute__((visibility("default"))) void* velbin_a11y_host_runtime() {
    static auto* runtime = new platform::a11y::WURuntime;
    return runtime;
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("a11yhost", "Hosts an accessibility bundle.",
                                    platform::cli::CommandLine::Kind::Daemon);
    std::string bundle, principal;
    line.app().add_option("bundle", bundle, "The accessibility bundle's path")->required();
    line.app().add_option("principal", principal, "Its principal class")->required();
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("a11yhost");
    daemon.claim({host::accessibility::kA11yHostControlService});
    // The classes are there before the bundle comes, as in the process it is made for.
    host::accessibility::BulletinViewClasses::define();
    auto loaded = host::PluginHost::load(bundle, principal);
    if (!loaded)
        daemon.fail("loading the bundle", loaded.error());
    // Kept for the life of the process: the bundle lives as long as its host.
    static auto* plugin = new host::PluginHost(*loaded);
    auto* glue = static_cast<platform::a11y::WUAccessibilityBundle*>(plugin->principal());
    auto requests = platform::dispatch::Queue::serial("com.velbin.a11yhost.requests");
    daemon.serve(host::accessibility::kA11yHostControlService,
                 host::accessibility::A11yHostService::make(*glue, requests));
    return daemon.run();
}
