#pragma once

#include "keybag/service/LVTUBEProtocol.h"
#include "platform/tube/RunOn.h"
#include "platform/tube/Service.h"

namespace platform::daemon {
class Daemon;
}

namespace lockvaultd {

struct LVEnvironment;

// Where an operation's work runs.
enum class LVTUBEQueue {
    Connection,    // directly on the connection's own queue
    PasscodeSync,  // synchronously on the passcode queue
    PasscodeAsync, // queued on the passcode queue
    Database,      // synchronously on the database queue
    UserSession,   // synchronously on the user-session queue
    SecureElement, // synchronously on the secure-element queue
};

platform::tube::RunOn lv_tube_run_on(LVTUBEQueue queue);

// The keybag service, one row per operation: its entitlement, its queue and its work. A
// caller without the entitlement hears EPERM in the error slot. `env` outlives the service.
platform::tube::Service lv_tube_service(const LVEnvironment& env);

// Serves "com.velbin.mobile.lockvaultd.tube" from the daemon's skeleton: every connection is
// accepted and gets the service. `env` outlives the daemon.
void lv_serve_keybag(platform::daemon::Daemon& daemon, const LVEnvironment& env);

} // namespace lockvaultd
