#pragma once

#include "platform/foundation/Value.h"

#include <optional>

// The installed system's version record (the root's SystemVersion.plist), as the platform
// hands it to daemons that act once per build.
namespace platform::devinfo {

inline constexpr const char* kSystemVersionPath = "/System/Library/CoreServices/SystemVersion.plist";
inline constexpr const char* kSystemVersionBuildVersionKey = "ProductBuildVersion";
inline constexpr const char* kSystemVersionReleaseTypeKey = "ReleaseType";

// None when the file is missing or holds no dictionary.
std::optional<Dictionary> copySystemVersionDictionary();

} // namespace platform::devinfo
