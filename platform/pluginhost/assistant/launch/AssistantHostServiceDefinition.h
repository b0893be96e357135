#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager keeps the assistant host running: started at load and restarted
// whenever it exits, as the mobile user, with the assistant plug-in's path and principal class
// as its arguments, serving its control service.
namespace platform::pluginhost::assistant {

inline constexpr const char* kAssistantHostPrincipal = "QCRCuecardBundle";

platform::Dictionary
AssistantHostServiceDefinition(const std::string& host, const std::string& bundle,
                               const std::string& principal = kAssistantHostPrincipal);
std::string AssistantHostBuiltHostPath();
// The built video commands bundle the host loads; empty while the build has none.
std::string AssistantHostBuiltBundlePath();
// Writes the definition into the root, as a restore does; nothing while there is no bundle.
platform::Status AssistantHostInstallServiceDefinition(const std::string& hostRoot);

} // namespace platform::pluginhost::assistant
