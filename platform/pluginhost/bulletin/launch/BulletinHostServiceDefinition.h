#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager keeps the bulletin host running: started at load and restarted
// whenever it exits, as the mobile user, with the activity bulletin plug-in's path and
// principal class as its arguments, serving its control service.
namespace platform::pluginhost::bulletin {

inline constexpr const char* kBulletinHostPrincipal = "RGRingfeed";

platform::Dictionary
BulletinHostServiceDefinition(const std::string& host, const std::string& bundle,
                              const std::string& principal = kBulletinHostPrincipal);
std::string BulletinHostBuiltHostPath();
// The built activity bulletin plug-in the host loads; empty while the build has none.
std::string BulletinHostBuiltBundlePath();
// Writes the definition into the root, as a restore does; nothing while there is no bundle.
platform::Status BulletinHostInstallServiceDefinition(const std::string& hostRoot);

} // namespace platform::pluginhost::bulletin
