#pragma once

#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"

#include <string>

// Accessors of one entitlement each, over an entitlements dictionary (null when the value
// is not a dictionary), with fixed answers for values of the wrong type.

// False when absent; a number's truth; the default (logged) for anything else.
bool ZEGetBooleanEntitlement(const platform::Value& entitlements, const std::string& key,
                             bool defaultValue);

bool ZEHasUpgradeEnabledEntitlement(const platform::Value& entitlements);
bool ZEHasContainerRequiredEntitlement(const platform::Value& entitlements);
bool ZEHasNoContainerEntitlement(const platform::Value& entitlements);
bool ZEHasNoSandboxEntitlement(const platform::Value& entitlements);
bool ZEHasPlatformApplicationEntitlement(const platform::Value& entitlements);
bool ZEHasSystemContainerEntitlement(const platform::Value& entitlements);
bool ZEHasTUBEServicesAllowedEntitlement(const platform::Value& entitlements);
bool ZEHasSystemApplicationEntitlement(const platform::Value& entitlements);
bool ZEHasBetaReportsActiveEntitlement(const platform::Value& entitlements);
bool ZEHasGirdwellProfilesEntitlement(const platform::Value& entitlements);
bool ZEHasVPNEntitlement(const platform::Value& entitlements);

// Group lists: the strings without duplicates (in no fixed order), a single string as one,
// null (logged) for anything else.
platform::Value _ZECommonCopyGroupEntitlement(const platform::Value& entitlements,
                                              const std::string& key);
platform::Value ZECopyApplicationGroupEntitlement(const platform::Value& entitlements);
bool ZEHasAnyApplicationGroupEntitlements(const platform::Value& entitlements);
platform::Value ZECopySystemGroupEntitlement(const platform::Value& entitlements);
bool ZEHasAnySystemGroupEntitlements(const platform::Value& entitlements);

platform::Value ZECopyApplicationIdentifierEntitlement(const platform::Value& entitlements);
platform::Value ZECopyPreviousApplicationIdentifiersEntitlement(const platform::Value& entitlements);
platform::Value ZECopyKeychainAccessGroupEntitlement(const platform::Value& entitlements);
// "PlaceholderEntitlements.plist" of the bundle directory; null when missing or not a dictionary.
platform::Value ZECopyPlaceholderEntitlements(const platform::fs::FileURL& bundle);
