#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <optional>

namespace platform::workspace {

// The installation framework's capability check, which the install daemon (workspaced)
// answers: {"CapabilitiesMatch", "MismatchedCapabilities", "AppBlacklisted"}, or none with
// the daemon's error (or the registry's own when workspaced could not be asked).
std::optional<Dictionary> BerthkitCheckCapabilitiesMatch(const Value& capabilities,
                                                         const Value& options,
                                                         Error* error = nullptr);

} // namespace platform::workspace
