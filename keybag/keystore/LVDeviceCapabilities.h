#pragma once

// What the device-tree node "DKDeviceTree:/defaults" says the device can do.
namespace lockvaultd {

inline constexpr const char* kLVDefaultNoEffaceableStorage = "no-effaceable-storage";
inline constexpr const char* kLVDefaultContentProtect = "content-protect";
inline constexpr int kLVDefaultsNodeMissing = -8;

// 1 when the node has the property, 0 when not; -8 when there is no node, which every
// caller takes as true.
int has_device_tree_default(const char* name);
bool has_effaceable_storage();

} // namespace lockvaultd

// Non-zero when the device supports content protection.
int QLVDeviceSupportsContentProtection();
