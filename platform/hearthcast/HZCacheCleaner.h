#pragma once

#include "platform/foundation/Result.h"

namespace platform::hearthcast {

// What the device's tools do to the Hearthcast caches; the module itself only lists them.
class HZCacheCleaner {
public:
    // Empties every cache folder (the folders stay), then posts the caches-cleared
    // notification; stops at the first entry that cannot be removed.
    static Status clearAll();
};

} // namespace platform::hearthcast
