#pragma once

#include <optional>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace platform::tube {

// Where the restore installs each extension point's defaults: "<identifier>.plist".
inline constexpr const char* kExtensionSDKDirectory = "/System/Library/ExtensionSDK";

// The defaults the platform publishes for an extension point, or none when the point is
// unknown. An identifier that could name a path outside the directory is unknown.
std::optional<Value> tube_copy_extension_sdk_entry(const char* extensionPointIdentifier);

// The restore: the extension points this watch knows, each with its defaults, under a host
// device root.
Status installExtensionPoints(const std::string& hostRoot);

} // namespace platform::tube
