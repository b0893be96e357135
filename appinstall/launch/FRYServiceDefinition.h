#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows wareferryd: started at load and kept running, since hopd
// starts no daemon and the phone may open a transfer at any time; woken too by the registry's
// and the profile store's notices and by its daily maintenance run, and serving the
// application-manager service.
namespace appinstall {

inline constexpr const char* kFRYServiceLabel = "com.velbin.wareferryd";

platform::Dictionary FRYServiceDefinition(const std::string& program);
std::string FRYBuiltProgramPath();
platform::Status FRYInstallServiceDefinition(const std::string& hostRoot);

} // namespace appinstall
