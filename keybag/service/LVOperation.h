#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sys/types.h>

namespace platform::tube {
class Peer;
}

// What the keybag service hands an operation once the caller's entitlement is checked and
// its secrets are read, and what the operation hands back.
namespace lockvaultd {

// A secret read from the caller's file handle into the request's secret page; a null
// pointer and length 0 when the caller sent none. Valid until the operation is done.
struct LVSecret {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};

struct LVCaller {
    pid_t pid = 0;
    uid_t uid = 0;
    int persona = -1; // the persona the caller runs in, -1 when none
    std::shared_ptr<const platform::tube::Peer> peer;
};

struct LVEnvironment;

struct LVOperationRequest {
    platform::Array arguments; // as called, in selector order (secret handles and lengths too)
    LVSecret oldSecret;        // the first secret of the selector
    LVSecret newSecret;        // the second one
    LVCaller caller;
    // The daemon's collaborators: the service sets them, a test calling an operation itself
    // sets its own.
    const LVEnvironment* environment = nullptr;

    // Stops the process when the operation was called without its environment.
    const LVEnvironment& env() const {
        if (!environment) {
            std::fputs("lockvaultd: an operation ran without its environment\n", stderr);
            std::abort();
        }
        return *environment;
    }
};

// The reply's values before its error, in reply order, and the error's POSIX code (0: none).
struct LVOperationResult {
    platform::Array values;
    int error = 0;
};

// Called exactly once, from any thread; the request's secrets are released after it.
using LVOperationDone = std::function<void(LVOperationResult)>;

} // namespace lockvaultd
