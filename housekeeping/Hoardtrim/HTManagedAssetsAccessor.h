#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>

namespace platform::dispatch {
class Queue;
}

namespace hoardtrim {

class HoardpurgeManagedAssets;

// Holds at most one HoardpurgeManagedAssets, made for one request and used by it alone: while
// it exists another request gets none (and answers that the assets are busy) rather than that
// instance with its own info and urgency, and a release drops only the caller's own, so two
// purges never overlap. A cancel reaches the current one. Serialised on the managed-asset
// queue.
class HTManagedAssetsAccessor {
public:
    HTManagedAssetsAccessor();

    // A new instance for the request; none while another request holds one, or when it cannot
    // be made (no volume, an urgency outside 1 to 4).
    std::shared_ptr<HoardpurgeManagedAssets> acquire(const platform::Dictionary& info,
                                                     int64_t urgency);
    void release(const std::shared_ptr<HoardpurgeManagedAssets>& mine);
    void cancel();

private:
    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::shared_ptr<HoardpurgeManagedAssets> current_;
};

} // namespace hoardtrim
