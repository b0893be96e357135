#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows Hoardtrim: on demand for either of its purge services, as
// root, and never ended for being idle.
namespace hoardtrim {

inline constexpr const char* kHTServiceLabel = "com.velbin.Hoardtrim";

platform::Dictionary HTServiceDefinition(const std::string& program);
std::string HTBuiltProgramPath();
// Writes the built Hoardtrim's definition into the root's service definitions, as a restore
// does.
platform::Status HTInstallServiceDefinition(const std::string& hostRoot);

} // namespace hoardtrim
