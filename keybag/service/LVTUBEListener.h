#pragma once

#include "keybag/service/LVTUBEService.h"
#include "platform/tube/ExportedObject.h"
#include "platform/tube/Listener.h"

#include <memory>

namespace lockvaultd {

// Accepts every connection to the keybag service; each operation checks its caller itself.
class LVTUBEListener : public platform::tube::ListenerDelegate {
public:
    explicit LVTUBEListener(const LVEnvironment& env);

    bool shouldAcceptNewConnection(
        platform::tube::Listener& listener,
        const std::shared_ptr<platform::tube::Connection>& connection) override;

private:
    LVTUBEService service_;
    std::shared_ptr<platform::tube::ExportedObject> exported_;
};

// Makes the delegate and the listener of "com.velbin.mobile.lockvaultd.tube" (both kept for
// the life of the process) and resumes it; false when the service cannot be served.
bool start_keybag_tube_listener(const LVEnvironment& env);

} // namespace lockvaultd
