#pragma once

#include "platform/dispatch/Queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

// How the daemon ends a client after its access changed: the app's process and its plug-ins.
// `platform()` is the real one; tests pass their own.
namespace grantd {

class PRVApplicationRegistry;

struct PRVProcessControl {
    std::function<pid_t(const std::string& bundleId, const PRVApplicationRegistry& apps)>
        processIDForDisplayIdentifier;
    std::function<int(pid_t pid, uint32_t reasonNamespace, uint64_t code, const char* reason,
                      uint64_t flags)>
        terminateWithReason;
    std::function<void(const char* identifier, const char* version,
                       const std::shared_ptr<platform::dispatch::Queue>& queue,
                       std::function<void(int errnum)> completion)>
        removeExternalService;

    static PRVProcessControl platform();
};

} // namespace grantd
