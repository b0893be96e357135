#pragma once

#include "platform/tube/Listener.h"

#include <memory>

namespace lockvaultd {

// The listener of the user-switch service. Every connection is accepted: the sync-bubble
// daemon's (by its entitlement) speaks FRLockvaultd/FRFrothd, every other RDServer/RDClient;
// both are clients of the shared server until they end.
class RDTUBEListener : public platform::tube::ListenerDelegate {
public:
    // Made once with its listener; null (logged) when the service cannot be served.
    static std::shared_ptr<RDTUBEListener> sharedListener();
    void startListening();

    bool shouldAcceptNewConnection(
        platform::tube::Listener& listener,
        const std::shared_ptr<platform::tube::Connection>& connection) override;

private:
    std::shared_ptr<platform::tube::Listener> tubeListener_;
};

// What the rest of the daemon asks of the shared server: the switch hand-over of the session
// lifecycle and the sync-bubble autoload's questions.
void RDInstallServerHooks();

} // namespace lockvaultd
