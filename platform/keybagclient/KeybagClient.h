#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>

// The keybag client library: the device lock state as the kernel's key store holds it. It
// asks the (simulated) key store directly, so it answers while lockvaultd is down too.
namespace platform::keybagclient {

// Posted (by the key store) whenever the device locks or unlocks.
inline constexpr const char* kLockvaultLockStatusNotifyToken =
    "com.velbin.mobile.lockvaultd.lock_status";
// Posted at the first unlock after a boot.
inline constexpr const char* kLockvaultFirstUnlockNotifyToken =
    "com.velbin.mobile.lockvaultd.first_unlock";

// Lock states QLVGetDeviceLockState answers.
inline constexpr int32_t kQLVDeviceLockStateUnlocked = 0;
inline constexpr int32_t kQLVDeviceLockStateLocked = 1;
// The key store could not be asked (not running, or no system bag loaded).
inline constexpr int32_t kQLVDeviceLockStateUnknown = -1;

} // namespace platform::keybagclient

// The system bag's lock state: 0 unlocked, 1 locked, -1 when the key store cannot tell.
// `options` may be null; no option changes the answer here.
int32_t QLVGetDeviceLockState(const platform::Dictionary* options);

// Whether the system bag has been unlocked since the device booted: 1 yes, 0 not yet, -1 when
// the key store cannot tell. Test against 1: the unknown answer is not an unlock.
int32_t QLVDeviceUnlockedSinceBoot();
