#pragma once

#include "housekeeping/Hoardtrim/HTManagedAssetsAccessor.h"
#include "platform/foundation/Value.h"

namespace hoardtrim {

// The managed-asset purge service: purge, purgeable, cancel, periodic clean-up and
// statistics per urgency, each request working on an instance of its own.
class HTManagedAssetsService {
public:
    // Any thread.
    platform::Dictionary managedAssetsCallback(const platform::Dictionary& request);

private:
    platform::Dictionary purge(const platform::Dictionary& info, int64_t urgency);
    platform::Dictionary purgeable(const platform::Dictionary& info, int64_t urgency);
    std::optional<platform::Dictionary> periodic(const platform::Dictionary& info, int64_t urgency);
    platform::Dictionary analytics(const platform::Dictionary& info);

    HTManagedAssetsAccessor accessor_;
};

} // namespace hoardtrim
