// lockvaultd: the keybag daemon. "--init" makes the early-boot pass; without it the daemon runs.
#include "keybag/daemon/LVQueues.h"
#include "keybag/daemon/LVStartup.h"
#include "keybag/front/LVHostFlags.h"
#include "keybag/service/LVTUBEProtocol.h"
#include "keybag/sessions/LVUserLookupService.h"
#include "keybag/userswitch/RDProtocols.h"
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"

int main(int argc, char** argv) {
    using namespace lockvaultd;
    platform::cli::CommandLine line("lockvaultd", "The keybag daemon.",
                                    platform::cli::CommandLine::Kind::Daemon);
    bool init = false;
    line.app().add_flag("--init", init, "Make the early-boot pass and exit");
    line.parseOrExit(argc, argv);
    if (init)
        return lockvaultd_early_boot();

    platform::daemon::Daemon daemon("lockvaultd");
    // Before the user sessions are loaded and the key store is listened to.
    daemon.claim({kLVTUBEServiceName, kRDServiceName, kLVUserLookupServiceName});
    lv_install_log_routines();
    lv_make_queues(is_multiuser_device());
    LVDaemonWiring& wiring = lv_make_wiring(daemon);
    lv_load_user_sessions(wiring);
    if (!lv_queues_are_made())
        return kLVExitResources;
    lv_listen_to_key_store();
    lv_serve(daemon, wiring);
    lv_open_disk_log(daemon);
    lv_start_secure_element();
    return daemon.run();
}
