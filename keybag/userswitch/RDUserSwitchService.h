#pragma once

#include <memory>

namespace platform::daemon {
class Daemon;
}

namespace lockvaultd {

class RDServer;
struct LVSyncBubbleEnvironment;

// Serves the user-switch service from the daemon's skeleton. Every connection is accepted:
// the sync-bubble daemon's (by its entitlement) speaks FRLockvaultd/FRFrothd, every other
// RDServer/RDClient; both are clients of `server` until they end. `bubbles` outlives the
// daemon.
void RDServeUserSwitch(platform::daemon::Daemon& daemon, std::shared_ptr<RDServer> server,
                       const LVSyncBubbleEnvironment& bubbles);

} // namespace lockvaultd
