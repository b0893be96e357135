/*
 * Fills the table of process-ending functions with the platform's own.
 */
#include "consent/PRVProcessControl.h"

#include "consent/PRVApplicationRegistry.h"
#include "platform/termination/DisplayIdentifierProcess.h"
#include "platform/termination/ExternalService.h"
#include "platform/termination/TerminateWithReason.h"

namespace grantd {

PRVProcessControl PRVProcessControl::platform() {
    // The initialisers are matched by position, so they must keep the order in which the struct
    // declares its members: process look-up, termination, then service removal.
    return {
        [](const std::string& bundleId, const PRVApplicationRegistry& apps) {
            return platform::termination::LYSProcessIDForDisplayIdentifier(bundleId, apps);
        },
        platform::termination::terminate_with_reason,
        platform::termination::svcmgr_remove_external_service,
    };
}

} // namespace grantd
