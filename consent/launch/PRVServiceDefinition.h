#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows grantd: on demand for "com.velbin.grantd", never kept alive,
// woken by the uninstall and applications-updated events, with its home under the mobile home.
namespace grantd {

inline constexpr const char* kPRVServiceLabel = "com.velbin.grantd";
inline constexpr const char* kPRVServiceName = "com.velbin.grantd";
// The streams the two launch events arrive on.
inline constexpr const char* kPRVDistributedEventStream = "com.velbin.distributed.events";
inline constexpr const char* kPRVNotifyEventStream = "com.velbin.notify.events";
// The notify stream's event that starts grantd for a session of the phone.
inline constexpr const char* kPRVHOPLaunchEvent = "HOP";
inline constexpr const char* kPRVMobileHome = "/private/var/mobile";

// The definition for a grantd at `program` (a host path) on the root at `hostRoot`.
platform::Dictionary PRVServiceDefinition(const std::string& program, const std::string& hostRoot);
std::string PRVBuiltProgramPath();
// The mobile home's temporary directory, which the daemon's own lives in, and the
// prompt's strings bundle.
platform::Status PRVPrepareHome(const std::string& hostRoot);
// Writes the built grantd's definition into the root's service definitions, as a restore does.
platform::Status PRVInstallServiceDefinition(const std::string& hostRoot);

} // namespace grantd
