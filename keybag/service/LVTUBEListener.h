#pragma once

#include "platform/tube/Listener.h"

#include <memory>

namespace lockvaultd {

// Accepts every connection to the keybag service; each operation checks its caller itself.
class LVTUBEListener : public platform::tube::ListenerDelegate {
public:
    bool shouldAcceptNewConnection(
        platform::tube::Listener& listener,
        const std::shared_ptr<platform::tube::Connection>& connection) override;
};

// Makes the delegate and the listener of "com.velbin.mobile.lockvaultd.tube" (both kept for
// the life of the process) and resumes it; false when the service cannot be served.
bool start_keybag_tube_listener();

} // namespace lockvaultd
