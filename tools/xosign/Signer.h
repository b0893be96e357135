#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "tools/xosign/TestCertificates.h"

namespace xosign {

struct SignParams {
    std::string signingId;
    std::optional<platform::Dictionary> entitlements;
    std::optional<platform::Data> resourcesHash;
    // Ad hoc without one.
    std::optional<Identity> identity;
};

// The signature blob for an XO file's current code (embedded or kept detached).
platform::Result<platform::Data> makeSignature(const platform::Data& file, const SignParams& params);

// The file with the signature in every slice's code-signature data; a previous signature
// is replaced.
platform::Result<platform::Data> signExecutable(const platform::Data& file, const SignParams& params);

// Signs the bundle's executable (named by its Info.plist) in place, sealing its resources.
platform::Status signBundle(const std::string& bundlePath, SignParams params);

// The detached signature of a bundle: its resources sealed as they are now.
platform::Result<platform::Data> detachedSignature(const std::string& bundlePath, SignParams params);

// The trust-cache line of a signed file: the hash of its signed content.
platform::Result<std::string> trustCacheEntry(const platform::Data& signedFile);

// The executable path of a bundle and its name.
platform::Result<std::string> bundleExecutableName(const std::string& bundlePath);

} // namespace xosign
