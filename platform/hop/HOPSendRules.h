#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>

namespace platform::hop {

// What makes a send wrong whoever looks at it: the client before it posts the send, hopd
// before it queues it. Answers the error, or none.
class HOPSendRules {
public:
    static std::optional<Error> refusal(int64_t priority, const Dictionary& options);
};

} // namespace platform::hop
