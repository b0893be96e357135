#pragma once

#include "platform/tube/Listener.h"

#include <memory>

namespace lockvaultd {

class RDServer;
struct LVSyncBubbleEnvironment;

// The listener of the user-switch service. Every connection is accepted: the sync-bubble
// daemon's (by its entitlement) speaks FRLockvaultd/FRFrothd, every other RDServer/RDClient;
// both are clients of the server until they end.
class RDTUBEListener : public platform::tube::ListenerDelegate {
public:
    // Made with its listener and resumed; null (logged) when the service cannot be served.
    // `bubbles` outlives the listener.
    static std::shared_ptr<RDTUBEListener> start(std::shared_ptr<RDServer> server,
                                                 const LVSyncBubbleEnvironment& bubbles);

    RDTUBEListener(std::shared_ptr<RDServer> server, const LVSyncBubbleEnvironment& bubbles);

    bool shouldAcceptNewConnection(
        platform::tube::Listener& listener,
        const std::shared_ptr<platform::tube::Connection>& connection) override;

private:
    std::shared_ptr<RDServer> server_;
    const LVSyncBubbleEnvironment* bubbles_;
    std::shared_ptr<platform::tube::Listener> tubeListener_;
};

} // namespace lockvaultd
