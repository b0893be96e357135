#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows carryover: on demand for "com.velbin.carryover", as root,
// never restarted; it ends itself once its requests are over.
namespace carryover {

inline constexpr const char* kCarryoverServiceLabel = "com.velbin.carryover";

platform::Dictionary CarryoverServiceDefinition(const std::string& program);
std::string CarryoverBuiltProgramPath();
// Writes the built carryover's definition into the root's service definitions.
platform::Status CarryoverInstallServiceDefinition(const std::string& hostRoot);

} // namespace carryover
