#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows Chorewheel: run as root for its daily activity alone; it
// serves no name.
namespace chorewheel {

inline constexpr const char* kChorewheelServiceLabel = "com.velbin.Chorewheel";

// The definition for a Chorewheel at `program` (a host path).
platform::Dictionary ChorewheelServiceDefinition(const std::string& program);
std::string ChorewheelBuiltProgramPath();
// Writes the built Chorewheel's definition into the root's service definitions, as a
// restore does.
platform::Status ChorewheelInstallServiceDefinition(const std::string& hostRoot);

} // namespace chorewheel
