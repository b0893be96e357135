#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows tetherd: both local services, a launch event on the
// applications-updated notification, started at load and kept running, since the phone's
// messages reach it only while it runs.
namespace tetherd {

inline constexpr const char* kTQDServiceLabel = "com.velbin.tetherd";
inline constexpr const char* kTQDLaunchEventStream = "com.velbin.notify.events";
inline constexpr const char* kTQDApplicationsUpdatedEvent = "com.velbin.tetherd.applications-updated";

platform::Dictionary TQDServiceDefinition(const std::string& program);
std::string TQDBuiltProgramPath();
platform::Status TQDInstallServiceDefinition(const std::string& hostRoot);

} // namespace tetherd
