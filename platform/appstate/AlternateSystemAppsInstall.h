#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace platform::appstate {

inline constexpr const char* kGatescreenBundleId = "com.velbin.Gatescreen";
inline constexpr const char* kRelocatekitMonitorBundleId = "com.velbin.RelocatekitMonitor";

// Registers the build's stand-ins of the unlock screen and the migration monitor as alternate
// system apps under the root, as a restore leaves them.
Status installAlternateSystemApps(const std::string& hostRoot);

} // namespace platform::appstate
