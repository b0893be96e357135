#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <optional>

// Compares the device capabilities a bundle requires with the device's answers.
class ZECapabilitiesManager {
public:
    static ZECapabilitiesManager& defaultManager();

    // {"CapabilitiesMatch", "MismatchedCapabilities", "AppBlacklisted"}; none with error 66 when
    // the capabilities are neither an array nor a dictionary, or name a non-string.
    std::optional<platform::Dictionary> checkCapabilities(const platform::Value& capabilities,
                                                          const platform::Value& options,
                                                          platform::Error* error) const;

private:
    ZECapabilitiesManager() = default;
};
