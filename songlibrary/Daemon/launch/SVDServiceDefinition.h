#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows songvaultd: on demand for its service, as the mobile user,
// never kept alive.
namespace songvaultd {

inline constexpr const char* kSVDServiceLabel = "com.velbin.songvaultd";

platform::Dictionary SVDServiceDefinition(const std::string& program);
std::string SVDBuiltProgramPath();
// The media folder the daemon serves, then the definition in the root's service definitions,
// as a restore does.
platform::Status SVDInstallServiceDefinition(const std::string& hostRoot);

} // namespace songvaultd
