#pragma once

#include "platform/foundation/Value.h"
#include "platform/svcmgr/Protocol.h"

namespace platform::svcmgr {

// One recorded request to svcmgr: the status it answered, or ESRCH when none came.
int sendSystemRequest(protocol::Op op, Dictionary arguments);

} // namespace platform::svcmgr
