#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/jqv/Certificate.h"

namespace platform::jqv {

// Device paths of the policy library's trust data.
inline constexpr const char* kPlatformRootDevicePath = "/System/Library/Security/JQVPlatformRoot.cer";
// One lowercase hex SHA-256 of a signature's signed content a line; '#' starts a comment.
inline constexpr const char* kTrustCacheDevicePath = "/System/Library/Security/JQVTrustCache";
inline constexpr const char* kProfileStoreDevicePath = "/private/var/db/jqv/profiles/";

// The platform root certificate under the current device root.
Result<Certificate> platformRootCertificate();

// Copies a DER root certificate into the device root at hostRoot, as a restore does. The
// certificate is parsed first, so a root never receives one no verifier could use.
Status installPlatformRootCertificate(const std::string& hostRoot, const std::string& derPath);

// Whether leaf chains to the platform root through intermediates, at the platform clock's
// wall time. Fails with kJQVErrorSignerUntrusted (kJQVErrorNoPlatformRoot without a root).
Status verifyCertificateChain(const Certificate& leaf, const std::vector<Certificate>& intermediates);

// Whether the trust cache under the device root lists the hash.
bool trustCacheContains(const Data& contentHash);

// The wall time of the platform clock, for expiry checks.
Date platformNow();

} // namespace platform::jqv
