#pragma once

#include "housekeeping/Hoardtrim/HTBundleRecord.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hoardtrim {

// What the purge asks of the application registry.
class HTRegistry {
public:
    virtual ~HTRegistry() = default;
    // Every record of the bundle type (1 apps, 5 plug-ins, 6 VPN plug-ins).
    virtual std::vector<HTBundleRecord> bundlesOfType(int64_t type) = 0;
    // Plug-in identifier -> the identifier of the app holding it; none, with error, when the
    // registry cannot tell.
    virtual std::optional<std::map<std::string, std::string>>
    containingBundleIdentifiersForPlugInBundleIdentifiers(const std::vector<std::string>& ids,
                                                          platform::Error* error) = 0;
};

} // namespace hoardtrim
