#pragma once

#include "platform/dispatch/Queue.h"

#include <functional>
#include <memory>

// Ending a plug-in's process through the service manager, after its app lost an access.
namespace platform::termination {

// Asks svcmgr to end the running service of the plug-in `identifier` (its version is passed
// on and recorded). The completion runs once on `queue` with 0 when a process was ended, 3
// (ESRCH) when none runs, or another error number (svcmgr cannot be reached, the request is
// malformed). Removals run one at a time, in the order asked.
void svcmgr_remove_external_service(const char* identifier, const char* version,
                                    const std::shared_ptr<dispatch::Queue>& queue,
                                    std::function<void(int errnum)> completion);

} // namespace platform::termination
