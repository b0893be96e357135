#pragma once

#include "keybag/service/LVOperation.h"
#include "keybag/service/LVTUBEProtocol.h"
#include "platform/tube/ExportedObject.h"
#include "platform/tube/ReplyCallback.h"

#include <memory>
#include <string>

namespace platform::daemon {
class Daemon;
}

namespace lockvaultd {

// The exported object of the keybag service. It holds no state: each call checks its
// entitlement, reads its secrets into a page of its own, runs the operation's work on the
// operation's queue and replies with the work's values and its POSIX error.
class LVTUBEService {
public:
    // `env` outlives the service.
    explicit LVTUBEService(const LVEnvironment& env) : env_(&env) {}

    // An exported object dispatching every selector of the protocol to this service.
    std::shared_ptr<platform::tube::ExportedObject> exportedObject();

    // The connection of the request being served has the entitlement, by the platform's one
    // rule (a boolean true or a number whose boolean value is true).
    static bool remoteProcessHasEntitlement(const char* name);

    void serve(const LVTUBEOperation& operation, const platform::Array& arguments,
               platform::tube::ReplyCallback reply);

private:
    const LVEnvironment* env_;
};

// The reply of an operation: `values` fitted to its reply types (missing or mistyped ones
// read as 0 or null), then the error (none for 0).
platform::Array lv_tube_reply(const LVTUBEOperation& operation, const LVOperationResult& result);

// Serves "com.velbin.mobile.lockvaultd.tube" from the daemon's skeleton: every connection is
// accepted and gets the service's one exported object. `env` outlives the daemon.
void lv_serve_keybag(platform::daemon::Daemon& daemon, const LVEnvironment& env);

} // namespace lockvaultd
