#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The protected services the daemon knows, each with the attributes that steer a decision.
// A boolean attribute is present or absent; callers test presence.
namespace grantd {

struct PRVServiceAttributes {
    std::string_view service{};
    std::string_view purposeKey{};          // "purpose-key", empty when absent
    std::string_view secondaryPurposeKey{}; // "secondary-purpose-key"
    std::optional<uint32_t> minimumSdkVersion{};
    bool sandboxExtension = false;
    bool revocable = false;
    bool disableAlert = false;
    bool defaultAllow = false;
    std::string_view sandboxOperationForDelegation{};
    std::string_view disallowedOnPlatform{};
    bool alertInfoString = false;
    bool allowedForPlatformBinaries = false;
    bool unrestrictedCheckAuditToken = false;
    bool trackAccessTimes = false;
};

inline constexpr std::string_view kPRVServiceAll = "kPRVServiceAll";
inline constexpr std::string_view kPRVClientAll = "kPRVClientAll";

// The row of exactly this name (no case folding), or null.
const PRVServiceAttributes* service_attributes_for_name(std::string_view name);

// Every row, in table order.
std::size_t PRVServiceCount();
const PRVServiceAttributes& PRVServiceAt(std::size_t index);

} // namespace grantd
