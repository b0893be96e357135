#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows lockvaultd: the long-running daemon, started at boot and kept
// alive, with the sockets of its three services and of its key-store notification port held by
// the manager across restarts. The early-boot pass ("--init") is not part of it: the boot runs
// it to its end before the service manager starts, since the manager cannot order one job
// after another.
namespace lockvaultd {

inline constexpr const char* kLVServiceLabel = "com.velbin.mobile.lockvaultd";

// The definition for a lockvaultd at `program` (a host path).
platform::Dictionary LVServiceDefinition(const std::string& program);
// The lockvaultd this build made.
std::string LVBuiltProgramPath();
// Writes the definition of the built lockvaultd into the root's service definitions, as a
// restore leaves it.
platform::Status LVInstallServiceDefinition(const std::string& hostRoot);

} // namespace lockvaultd
