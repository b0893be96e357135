#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager keeps the health-daemon host running: started at load and restarted
// whenever it exits, as the mobile user, with the activity health plug-in's path and
// principal class as its arguments, serving its control service.
namespace platform::pluginhost::vitalhost {

inline constexpr const char* kVitalhostPrincipal = "RGPulsewellPlugin";

platform::Dictionary VitalhostServiceDefinition(const std::string& host, const std::string& bundle,
                                                const std::string& principal = kVitalhostPrincipal);
std::string VitalhostBuiltHostPath();
// The built activity health plug-in the host loads; empty while the build has none.
std::string VitalhostBuiltBundlePath();
// Writes the definition into the root, as a restore does; nothing while there is no bundle.
platform::Status VitalhostInstallServiceDefinition(const std::string& hostRoot);

} // namespace platform::pluginhost::vitalhost
