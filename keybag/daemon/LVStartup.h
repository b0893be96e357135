#pragma once

#include "keybag/daemon/LVEnvironment.h"
#include "platform/foundation/Value.h"

#include <memory>

namespace platform::daemon {
class Daemon;
}

// The steps of lockvaultd's main, in the order main takes them.
namespace lockvaultd {

class RDServer;

inline constexpr int kLVExitResources = 71;
inline constexpr const char* kLVFirstUnlockEvent = "com.velbin.mobile.lockvaultd.first_unlock";
inline constexpr const char* kLVNotificationMatchingStream = "com.velbin.notify.events";

// "--init": puts the device keybag into the key store when it holds none, binds it to the data
// volume, registers the backup bag, bootstraps the data volume's classes, sets up the boot
// session and the backup-keys directory. Answers 0, or restarts the device fatally.
int lockvaultd_early_boot();

// The long-running daemon's steps.
void lv_install_log_routines();
// The user-switch server and the environment refer to each other; both live as long as the
// process. An environment with a gap ends the daemon (through `daemon`).
struct LVDaemonWiring {
    LVEnvironment env;
    std::shared_ptr<RDServer> server;
};
LVDaemonWiring& lv_make_wiring(platform::daemon::Daemon& daemon);
void lv_load_user_sessions(const LVDaemonWiring& wiring);
// False (logged) when the passcode or database queue is missing; main answers 71.
bool lv_queues_are_made();
// The key store's notification port and the first-unlock event.
void lv_listen_to_key_store();
// The keybag, user-switch and user lookup services; a name that cannot be served ends the
// daemon.
void lv_serve(platform::daemon::Daemon& daemon, const LVDaemonWiring& wiring);
void lv_open_disk_log(platform::daemon::Daemon& daemon);
void lv_start_secure_element();

// A notification-matching event; the first-unlock one moves the backup-keys databases to
// class C (deleting those that cannot be).
void lv_handle_matching_event(const platform::Dictionary& event);

} // namespace lockvaultd
