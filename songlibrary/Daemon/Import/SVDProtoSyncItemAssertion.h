#pragma once

#include "platform/medialib/SV3ImportPropertyKey.h"

namespace songvaultd {

// A sync item asked for a key its getter does not know: a caller's mistake, logged as a fault
// ("<getter> called with unknown property key <hex>") and answered with no value.
class SVDProtoSyncItemAssertion {
public:
    static void unknownKey(const char* getter, platform::medialib::SVImportPropertyKey key);
};

} // namespace songvaultd
