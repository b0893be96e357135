#pragma once

#include <string>

namespace platform {

// The device root every device path lives under: $VELBIN_ROOT, else "./var/watch".
std::string deviceRoot();
// Overrides the root for this process (tests); also exported as VELBIN_ROOT for children.
void setDeviceRoot(const std::string& root);

// A device path ("/private/var/keybags") resolved beneath the device root. Paths that climb
// out with ".." stay clamped inside the root.
std::string DevicePath(const std::string& devicePath);

// The device path of a host path beneath the root ("/private/var/x"); empty when outside.
std::string devicePathOf(const std::string& hostPath);

} // namespace platform
