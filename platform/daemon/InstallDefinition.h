#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

namespace platform::daemon {

// Writes a daemon's service definition into the root's service definitions, as a restore
// leaves it: <hostRoot>/System/Library/ServiceDefinitions/<Label>.plist (XML). The definition
// must carry a "Identifier" usable as a file name.
Status installDefinition(const std::string& hostRoot, const Dictionary& definition);

} // namespace platform::daemon
