#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows lockvaultd: the long-running daemon, started at boot and kept
// alive, with the sockets of its three services and of its key-store notification port held by
// the manager across restarts; and the early-boot pass ("--init"), a boot task of its own that
// the manager runs to its end before it starts any daemon.
namespace lockvaultd {

inline constexpr const char* kLVServiceLabel = "com.velbin.mobile.lockvaultd";
inline constexpr const char* kLVEarlyBootLabel = "com.velbin.mobile.lockvaultd.init";

// The definition for a lockvaultd at `program` (a host path).
platform::Dictionary LVServiceDefinition(const std::string& program);
// The early-boot pass of a lockvaultd at `program`.
platform::Dictionary LVEarlyBootDefinition(const std::string& program);
// The lockvaultd this build made.
std::string LVBuiltProgramPath();
// Writes the definition of the built lockvaultd into the root's service definitions, as a
// restore leaves it.
platform::Status LVInstallServiceDefinition(const std::string& hostRoot);
// The same for the early-boot pass.
platform::Status LVInstallEarlyBootDefinition(const std::string& hostRoot);

} // namespace lockvaultd
