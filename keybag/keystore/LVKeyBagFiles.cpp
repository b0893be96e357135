#include "keybag/keystore/LVKeyBagFiles.h"

#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVEffaceableStorage.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "keybag/keystore/LVSecureSave.h"
#include "keybag/runekeep/LVRunekeepOperations.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Date.h"

#include <chrono>

namespace lockvaultd {

namespace {

constexpr int kLVNoSecureElementToken = -13;

const char* rollText(int mode) {
    return mode == kLVSaveKeepWipeKey ? "NO EFFACEABLE ROLL" : "EFFACEABLE ROLL";
}

std::string systemBagDirectory(const std::string& base) {
    return base + "/keybags";
}

bool hasKeys(const platform::Dictionary& bag) {
    auto it = bag.find(kLVKeyBagKeysKey);
    return it != bag.end() && it->second.isData();
}

// {"KeyBagKeys": the key store's serialization, "OpaqueStuff": opaque}; none when the key
// store cannot serialize the bag.
std::optional<platform::Dictionary> bagDictionary(int32_t handle, const platform::Data* opaque) {
    platform::Data bytes;
    if (jpk_save_bag(handle, &bytes) != 0)
        return std::nullopt;
    platform::Dictionary bag{{kLVKeyBagKeysKey, platform::Value(std::move(bytes))}};
    if (opaque)
        bag[kLVOpaqueStuffKey] = platform::Value(*opaque);
    return bag;
}

platform::Date now() {
    return platform::Date::fromSystemClock(platform::Clock::wallNow());
}

// A user-bag save's choice: whether the wipe key changes now (0) or stays (1, or the
// caller's mode when a day has passed without a change being owed).
int userBagSaveMode(platform::Dictionary& file, int mode) {
    platform::Date current = now();
    auto stamp = file.find(kLVLastWipeKeyUpdateKey);
    if (stamp == file.end() || !stamp->second.isDate()) {
        file[kLVWipeKeyUpdatePendingKey] = platform::Value(false);
        file[kLVLastWipeKeyUpdateKey] = platform::Value(current);
        return kLVSaveRollWipeKey;
    }
    auto pending = file.find(kLVWipeKeyUpdatePendingKey);
    bool owed = pending != file.end() && pending->second.isBool() && pending->second.asBool();
    double last = stamp->second.asDate().secondsSinceReference();
    if (last + kLVWipeKeyRollInterval < current.secondsSinceReference()) {
        if (!owed && mode != kLVSaveRollWipeKey)
            return mode;
        file[kLVLastWipeKeyUpdateKey] = platform::Value(current);
        file[kLVWipeKeyUpdatePendingKey] = platform::Value(false);
        return kLVSaveRollWipeKey;
    }
    if (mode == kLVSaveRollWipeKey)
        file[kLVWipeKeyUpdatePendingKey] = platform::Value(true);
    return kLVSaveKeepWipeKey;
}

} // namespace

std::optional<platform::Dictionary> LVLoadSystemKeyBag() {
    platform::Dictionary bag;
    if (LVLoadLoadKeyBagFile(kLVKeyBagDirectory, kLVSystemBagName, &bag) != 0 || bag.empty()) {
        forward_log("LVLoadSystemKeyBag", " Empty Keybag returned from LVLoadLoadKeyBagFile");
        return std::nullopt;
    }
    if (!hasKeys(bag)) {
        forward_log("LVLoadSystemKeyBag", "Keybag %s doesn't actually contain keys",
                    kLVKeyBagDirectory);
        return std::nullopt;
    }
    return bag;
}

std::optional<platform::Dictionary> LVLoadUserKeybag(int32_t uid) {
    platform::Dictionary file;
    if (LVLoadLoadKeyBagFile(kLVKeyBagDirectory, kLVUserBagName, &file) != 0)
        return std::nullopt;
    auto entry = file.find(std::to_string(uid));
    if (entry == file.end() || !entry->second.isDictionary() ||
        !hasKeys(entry->second.asDictionary())) {
        forward_log("LVLoadUserKeybag", "Keybag %s doesn't actually contain keys",
                    kLVKeyBagDirectory);
        return std::nullopt;
    }
    return entry->second.asDictionary();
}

int LVSaveSystemBagHandle(int32_t handle, const std::string& base, const platform::Data* opaque,
                          int keepBackup, int mode) {
    forward_log("LVSaveSystemBagHandle", "Saving SystemBag with %s", rollText(mode));
    auto bag = bagDictionary(handle, opaque);
    if (!bag)
        return -1;
    std::string directory = systemBagDirectory(base);
    if (keepBackup == 1) {
        platform::Dictionary current;
        if (LVLoadLoadKeyBagFile(directory, kLVSystemBagName, &current) == 0) {
            auto backup = current.find(kLVBackupKeyBagKeysKey);
            if (backup != current.end() && backup->second.isData())
                (*bag)[kLVBackupKeyBagKeysKey] = backup->second;
        }
    }
    return LVSaveKeyBag(*bag, directory, kLVSystemBagLocker, kLVSystemBagName, mode) == 0 ? 0 : -1;
}

int LVSaveUserBagHandle(int32_t handle, int32_t uid, const platform::Data* opaque, int mode) {
    forward_log("LVSaveUserBagHandle", "Saving UserBag for uid %d with %s", uid, rollText(mode));
    platform::Dictionary file;
    if (LVLoadLoadKeyBagFile(kLVKeyBagDirectory, kLVUserBagName, &file) != 0)
        file.clear();
    std::string entry = std::to_string(uid);
    if (handle == -1) {
        file.erase(entry);
    } else {
        auto bag = bagDictionary(handle, opaque);
        if (!bag)
            return -1;
        file[entry] = platform::Value(std::move(*bag));
    }
    int saveMode = userBagSaveMode(file, mode);
    return LVSaveKeyBag(file, kLVKeyBagDirectory, kLVUserBagLocker, kLVUserBagName, saveMode);
}

int LVSetSystemBagBackupKeys(const platform::Data* backupKeys) {
    auto bag = LVLoadSystemKeyBag();
    if (!bag)
        return -1;
    if (backupKeys)
        (*bag)[kLVBackupKeyBagKeysKey] = platform::Value(*backupKeys);
    else
        bag->erase(kLVBackupKeyBagKeysKey);
    std::string directory = systemBagDirectory(kLVDataVolumeBase);
    return LVSaveKeyBag(*bag, directory, kLVSystemBagLocker, kLVSystemBagName,
                        kLVSaveRollWipeKey) == 0
               ? 0
               : -1;
}

int LVUpdateKeyBag(int32_t selector, int mode) {
    auto bag = selector == 0 ? LVLoadSystemKeyBag() : LVLoadUserKeybag(-selector);
    if (!bag) {
        forward_log("LVUpdateKeyBag", "failed to open ondisk keybag, failing UpdateKeyBag");
        return -1;
    }
    const platform::Data* opaque = nullptr;
    auto it = bag->find(kLVOpaqueStuffKey);
    if (it != bag->end() && it->second.isData())
        opaque = &it->second.asData();
    forward_log("LVUpdateKeyBag", "Got opaqueStuff from ondisk keybag");
    int32_t handle = 0;
    if (jpk_get_bag_handle(selector, &handle) != 0)
        return -1;
    int result = selector == 0 ? LVSaveSystemBagHandle(handle, kLVDataVolumeBase, opaque, 1, mode)
                               : LVSaveUserBagHandle(handle, -selector, opaque, mode);
    forward_log("LVUpdateKeyBag", "Saved new keybag with result %d", result);
    return result == 0 ? 0 : -1;
}

int LVChangeSystemSecret(int32_t selector, int32_t uid, const void* oldPasscode, int32_t oldLength,
                         const void* newPasscode, int32_t newLength, const platform::Data* opaque) {
    int32_t handle = 0;
    if (jpk_get_bag_handle(selector, &handle) != 0)
        return -1;
    uint32_t lockState = 0;
    bool secureElementBound = newPasscode && newLength != 0 && selector == 0 &&
                              jpk_get_lock_state(0, &lockState) == 0 &&
                              (lockState & kJPKLockStateSEBound);
    if (secureElementBound) {
        if (LVChangeSystemSeSecret(handle, oldPasscode, oldLength, newPasscode, newLength) != 0) {
            forward_log("LVChangeSystemSecret", "Failed to change pw");
            return -1;
        }
    } else if (jpk_change_secret(handle, oldPasscode, oldLength, newPasscode, newLength, 0,
                                 nullptr) != 0) {
        forward_log("LVChangeSystemSecret", "Failed to change pw");
        return -1;
    }
    if (selector != 0)
        return LVSaveUserBagHandle(selector, uid, opaque, kLVSaveRollWipeKey);
    return LVSaveSystemBagHandle(0, kLVDataVolumeBase, opaque, 1, kLVSaveRollWipeKey);
}

int LVChangeSystemSecretWithEscrow(const platform::Data& escrow, const void* oldPasscode,
                                   int32_t oldLength, const void* newPasscode, int32_t newLength,
                                   int /*keepState*/, const platform::Data* opaque) {
    if (jpk_change_secret_with_escrow(0, escrow.data(), escrow.size(), oldPasscode,
                                      size_t(oldLength), newPasscode, size_t(newLength)) != 0)
        return -1;
    int32_t handle = 0;
    if (jpk_get_bag_handle(0, &handle) != 0)
        return -1;
    return LVSaveSystemBagHandle(handle, kLVDataVolumeBase, opaque, 1, kLVSaveRollWipeKey);
}

int LVGetSEStuff(int32_t handle, uint8_t* slot, platform::Data* token) {
    platform::Data resetToken;
    uint8_t resetSlot = 0;
    DKReturn code = jpk_se_get_reset_token(handle, &resetToken, &resetSlot);
    if (code != 0) {
        forward_log("LVGetSEStuff", "jpk_se_get_reset_token() -> 0x%x", code);
        return int(code);
    }
    if (slot)
        *slot = resetSlot;
    if (resetToken.empty()) {
        forward_log("LVGetSEStuff", "no resetToken avaialble");
        return kLVNoSecureElementToken;
    }
    if (token)
        *token = std::move(resetToken);
    return 0;
}

} // namespace lockvaultd
