#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>
#include <vector>

// How the service manager knows hopd: started at load and kept running, since the phone may
// connect at any time.
namespace hopd {

platform::Dictionary HOPServiceDefinition(const std::string& program,
                                          const std::vector<std::string>& arguments = {});
std::string HOPBuiltProgramPath();
platform::Status HOPInstallServiceDefinition(const std::string& hostRoot);

} // namespace hopd
