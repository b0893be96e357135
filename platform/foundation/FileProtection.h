#pragma once

// The platform's file-protection names, as entitlements and the file facilities carry them.
namespace platform {

inline constexpr const char* JXFileProtectionComplete = "JXFileProtectionComplete";
inline constexpr const char* JXFileProtectionCompleteUnlessOpen = "JXFileProtectionCompleteUnlessOpen";
inline constexpr const char* JXFileProtectionCompleteUntilFirstUserAuthentication =
    "JXFileProtectionCompleteUntilFirstUserAuthentication";
inline constexpr const char* JXFileProtectionNone = "JXFileProtectionNone";
inline constexpr const char* JXFileProtectionWriteOnly = "JXFileProtectionWriteOnly";
inline constexpr const char* JXFileProtectionCompleteUntilUserAuthentication =
    "JXFileProtectionCompleteUntilUserAuthentication";

} // namespace platform
