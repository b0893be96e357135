#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// The system and user keybag files, saved from and loaded for the kernel key store.
namespace lockvaultd {

inline constexpr const char* kLVKeyBagDirectory = "/private/var/keybags";
inline constexpr const char* kLVDataVolumeBase = "/private/var/";
inline constexpr const char* kLVSystemBagName = "systembag";
inline constexpr const char* kLVUserBagName = "userbag";

// Bag dictionary keys.
inline constexpr const char* kLVKeyBagKeysKey = "KeyBagKeys";
inline constexpr const char* kLVOpaqueStuffKey = "OpaqueStuff";
inline constexpr const char* kLVBackupKeyBagKeysKey = "BackupKeyBagKeys";
// Top-level keys of "userbag.kb".
inline constexpr const char* kLVLastWipeKeyUpdateKey = "LastWipeKeyUpdateTimeStamp";
inline constexpr const char* kLVWipeKeyUpdatePendingKey = "WipeKeyUpdatePending";
// "userbag.kb" changes its wipe key at most this often.
inline constexpr double kLVWipeKeyRollInterval = 86400;

// The system bag dictionary, only when it holds "KeyBagKeys".
std::optional<platform::Dictionary> LVLoadSystemKeyBag();
// The user's bag dictionary from "userbag.kb", only when it holds "KeyBagKeys".
std::optional<platform::Dictionary> LVLoadUserKeybag(int32_t uid);

// Serializes the bag of `handle` into "systembag.kb" under "<base>/keybags", with the escrow
// material when given, keeping the current file's backup bag when keepBackup is 1. 0 or -1.
int LVSaveSystemBagHandle(int32_t handle, const std::string& base, const platform::Data* opaque,
                          int keepBackup, int mode);
// Saves (or, for handle -1, removes) one user's entry of "userbag.kb"; its wipe key changes at
// most once a day, a change asked for meanwhile is owed until then. 0 or non-zero.
int LVSaveUserBagHandle(int32_t handle, int32_t uid, const platform::Data* opaque, int mode);
// Sets or (with null) removes the system bag's backup bag, saving with a new wipe key.
int LVSetSystemBagBackupKeys(const platform::Data* backupKeys);
// Re-saves the key store's bag of `selector` (0 the system bag, -uid a user's), keeping the
// escrow material of its file. 0 or -1.
int LVUpdateKeyBag(int32_t selector, int mode);

// Changes the passcode of the system bag (selector 0) or of the foreground user's bag (whose
// file entry is `uid`) and saves it. 0 or -1.
int LVChangeSystemSecret(int32_t selector, int32_t uid, const void* oldPasscode, int32_t oldLength,
                         const void* newPasscode, int32_t newLength, const platform::Data* opaque);
int LVChangeSystemSecretWithEscrow(const platform::Data& escrow, const void* oldPasscode,
                                   int32_t oldLength, const void* newPasscode, int32_t newLength,
                                   int keepState, const platform::Data* opaque);
// The bag's secure-element slot and reset token: 0, the key store's code, or -13 when the key
// store has no token.
int LVGetSEStuff(int32_t handle, uint8_t* slot, platform::Data* token);

} // namespace lockvaultd
