#pragma once

#include "platform/codesign/PrivateKey.h"
#include "platform/codesign/PublicKey.h"
#include "platform/foundation/Result.h"

#include <string>

namespace platform::codesign {

// Where the platform's public key lives under the device root.
inline constexpr const char* kPlatformPublicKeyDevicePath =
    "/System/Library/Security/platform-signing.pub";
// The private key is a setting of the build or signing machine, never part of the source.
inline constexpr const char* kPlatformKeyEnvironment = "VELBIN_PLATFORM_KEY";

// The public key under the current device root.
Result<PublicKey> platformPublicKey();

// The private key at path, or at $VELBIN_PLATFORM_KEY when path is empty.
Result<PrivateKey> platformPrivateKey(const std::string& path = {});

// Copies a public key file into the device root at hostRoot, as a restore does. The key is
// parsed first, so a root never receives a file no verifier could use.
Status installPublicKey(const std::string& hostRoot, const std::string& pubKeyPath);

} // namespace platform::codesign
