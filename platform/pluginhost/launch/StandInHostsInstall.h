#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace platform::pluginhost {

// Writes the service definitions of the hosts of our plug-in stand-ins (accounts, assistant,
// accessibility, bulletins, health daemon) into the root, as a restore does; the first failure is
// the answer.
Status installStandInHosts(const std::string& hostRoot);

} // namespace platform::pluginhost
