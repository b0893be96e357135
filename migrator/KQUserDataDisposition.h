#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace carryover {

inline constexpr const char* kKQUserDataDispositionQueueName =
    "com.velbin.carryover.userDataDispositionQueue";

// What happened to the user's data at this start: kept in the migration preferences once per
// build, so it still names the upgrade after the run recorded the new build.
class KQUserDataDisposition {
public:
    // The stored dictionary of this build, else one made from the migration context and
    // stored; none without a current build.
    static std::optional<platform::Dictionary>
    dictionaryWithBuildVersion(const std::optional<std::string>& buildVersion,
                               const std::optional<std::string>& lastBuildVersion);
    static platform::Dictionary
    dictionaryFromContext(const std::optional<platform::Dictionary>& context,
                          const std::optional<std::string>& buildVersion,
                          const std::optional<std::string>& lastBuildVersion);
    // 1 neither upgrade nor restore, 2 upgrade, 4 restore, 8 other device, 16 cloud backup.
    static uint64_t bitsOf(const std::optional<platform::Dictionary>& disposition);
};

} // namespace carryover
