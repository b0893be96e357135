#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows workspaced: started on demand by its first client.
namespace workspaced {

platform::Dictionary WSServiceDefinition(const std::string& program);
std::string WSBuiltProgramPath();
platform::Status WSInstallServiceDefinition(const std::string& hostRoot);

} // namespace workspaced
