#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>

namespace workspaced {

// The data-protection class a bundle's entitlements ask for its data container; 0 for none
// or an unknown value (logged).
int64_t WSDataProtectionClassForEntitlements(const platform::Dictionary* entitlements);

// Whether a bundle of this installer type comes from outside the system.
bool WSIsUserBundleType(uint8_t bundleType);

} // namespace workspaced
