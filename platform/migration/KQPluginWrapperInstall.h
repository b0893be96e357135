#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace platform::migration {

// Puts the build's plug-in wrapper at its path under the root, as a restore leaves it.
Status installMigrationPluginWrapper(const std::string& hostRoot);

} // namespace platform::migration
