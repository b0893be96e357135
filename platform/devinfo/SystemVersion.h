#pragma once

#include "platform/foundation/Value.h"

#include <optional>

// The installed system's version record (the root's ReleaseRecord.plist), as the platform
// hands it to daemons that act once per build.
namespace platform::devinfo {

inline constexpr const char* kSystemVersionPath =
    "/System/Library/CoreServices/ReleaseRecord.plist";
inline constexpr const char* kSystemVersionBuildVersionKey = "BuildVersion";
inline constexpr const char* kSystemVersionReleaseTypeKey = "ReleaseType";

// None when the file is missing or holds no dictionary.
std::optional<Dictionary> copySystemVersionDictionary();

} // namespace platform::devinfo
