#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows Bundlewright: an on-demand daemon for
// "com.velbin.Bundlewright", run as the superuser.
namespace installhelper {

inline constexpr const char* kZEHServiceLabel = "com.velbin.Bundlewright";

// The definition for a Bundlewright at `program` (a host path).
platform::Dictionary ZEHServiceDefinition(const std::string& program);
// The Bundlewright this build made.
std::string ZEHBuiltProgramPath();
// The install daemon's home given to its user (33), where it keeps its caches and the
// staging root, which the helper makes as that user.
platform::Status ZEHRestoreInstallDaemonHome(const std::string& hostRoot);
// Writes the definition of the built Bundlewright into the root's service definitions, and
// gives the install daemon its home (its user, 33), as a restore leaves them.
platform::Status ZEHInstallServiceDefinition(const std::string& hostRoot);

} // namespace installhelper
