#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>

// The passcode, escrow and class-key handlers behind the keybag service's operations 1-4 and
// 15, 17 and 21. Each runs on the queue the service front put it on (keybag changes on the
// passcode queue); `persona` is the caller's persona, -1 for none.
namespace lockvaultd {

inline constexpr const char* kLVPhraseChangeStatistic = "com.velbin.mobile.lockvaultd.phrasechange";
inline constexpr const char* kLVKeyRollingVariable = "enable-wheeld-dev1";

// 0 on success, else the code of the failed change.
int lockvaultd_changepasscode(int persona, const void* oldSecret, uint32_t oldLength,
                              const void* newSecret, uint32_t newLength,
                              const platform::Data* opaque);
int lockvaultd_changepasscode_escrow(const platform::Data* escrow, const void* oldSecret,
                                     uint32_t oldLength, const void* newSecret, uint32_t newLength,
                                     bool keepState, const platform::Data* opaque);

// The escrow material ("OpaqueStuff", flag 0) or the stored backup bag ("BackupKeyBagKeys",
// flag 1) of the caller's keybag file; none when the file or the key is missing.
std::optional<platform::Data> lockvaultd_getpasscodeblob(int persona, int flag);

// A new generation of class keys: 0, -3 (not readable or not permitted), -13 (not ready),
// -1 (no bag for the caller) or -1000.
int lockvaultd_changegeneration(int persona, const void* secret, uint32_t length, uint32_t option);

// 0 and *value 0 or 1 as the key-rolling boot variable is absent or present (the code is then
// that value too); 2 when the boot variables cannot be read.
int lockvaultd_iskeyrolling(int32_t* value);

// The lock model's dictionary of `uid` (the foreground user for 0), only for a caller of the
// foreground user.
std::optional<platform::Dictionary> lockvaultd_getlockstateinfo(int persona, int32_t uid);

// The key store's device lock state of the caller's bag (uid -1) or of the user's (-uid).
bool lockvaultd_getDeviceLockState(int persona, int32_t uid, bool extended, uint32_t* state);

} // namespace lockvaultd
