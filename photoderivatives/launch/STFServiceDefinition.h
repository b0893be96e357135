#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows Stillforge: started by the first connection to its service,
// as the mobile user, never for being idle ended nor restarted after it exits.
namespace stillforge {

inline constexpr const char* kSTFServiceLabel = "com.velbin.stillforge";

platform::Dictionary STFServiceDefinition(const std::string& program);
std::string STFBuiltProgramPath();
// Writes the built service's definition into the root's service definitions, as a restore
// does, with the media folder it serves.
platform::Status STFInstallServiceDefinition(const std::string& hostRoot);

} // namespace stillforge
