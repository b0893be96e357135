#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager keeps the registry observer plug-in running: the plug-in host,
// started at load and restarted whenever it exits, with the bundle's path as its argument.
namespace appregistry {

inline constexpr const char* kRostersentryLabel = "com.velbin.rostersentry";
inline constexpr const char* kRostersentryPrincipal = "QSTObserverBundle";

platform::Dictionary RostersentryServiceDefinition(const std::string& host, const std::string& bundle);
std::string RostersentryBuiltHostPath();
std::string RostersentryBuiltBundlePath();
platform::Status RostersentryInstallServiceDefinition(const std::string& hostRoot);

} // namespace appregistry
