#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows crated: an on-demand daemon for "com.velbin.crated" and the
// kernel's upcall port.
namespace crated {

inline constexpr const char* kQRVServiceLabel = "com.velbin.crated";

// The definition for a crated at `program` (a host path).
platform::Dictionary QRVServiceDefinition(const std::string& program);
// The crated this build made.
std::string QRVBuiltProgramPath();
// Writes the definition of the built crated into the root's service definitions, as a
// restore leaves it.
platform::Status QRVInstallServiceDefinition(const std::string& hostRoot);

} // namespace crated
