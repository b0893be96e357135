#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>

// The keybag client library's device-mode, session and stash calls.
namespace platform::keybagclient {

// QLVUserTypeDeviceMode's dictionary: kQLVDeviceModeKey -> one of the two modes.
inline constexpr const char* kQLVDeviceModeKey = "DeviceMode";
inline constexpr const char* kQLVDeviceModeMultiUser = "MultiUser";
inline constexpr const char* kQLVDeviceModeSingleUser = "SingleUser";

// The login window's session.
inline constexpr int64_t kQLVSigninPaneUID = 502;

// The domain of the errors below: codes are the service's error numbers, or
// kQLVErrorUnreachable when the kernel or the daemon could not be asked.
inline constexpr const char* kQLVErrorDomain = "QLVErrorDomain";
inline constexpr int64_t kQLVErrorUnreachable = -1;

} // namespace platform::keybagclient

// The device's mode, from the host's multi-user word that the kernel keeps. `options` may be
// null (none is read). None, with *error set (error may be null), when the kernel cannot be
// asked.
std::optional<platform::Dictionary> QLVUserTypeDeviceMode(const platform::Dictionary* options,
                                                          platform::Error* error);

// Whether the foreground user session is the login window's, as the keybag daemon tells it.
// False with *error set when the daemon cannot be asked or has no foreground session.
bool QLVUserSessionIsSigninPane(const platform::Dictionary* options, platform::Error* error);

// Loads the stashed keybag through the keybag daemon (the caller needs its stash
// entitlement): 0 once loaded, else the daemon's error number, or kQLVErrorUnreachable.
int QLVKeyBagKeyStashLoad();
