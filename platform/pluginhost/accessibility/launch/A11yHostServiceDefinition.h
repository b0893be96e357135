#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager keeps the accessibility host running: started at load and restarted
// whenever it exits, as the mobile user, with the accessibility bundle's path and principal
// class as its arguments, serving its control service.
namespace platform::pluginhost::accessibility {

inline constexpr const char* kA11yHostPrincipal = "QYSpeakslateGlue";

platform::Dictionary A11yHostServiceDefinition(const std::string& host, const std::string& bundle,
                                               const std::string& principal = kA11yHostPrincipal);
std::string A11yHostBuiltHostPath();
// The built calendar bulletin accessibility bundle; empty while the build has none.
std::string A11yHostBuiltBundlePath();
// Writes the definition into the root, as a restore does; nothing while there is no bundle.
platform::Status A11yHostInstallServiceDefinition(const std::string& hostRoot);

} // namespace platform::pluginhost::accessibility
