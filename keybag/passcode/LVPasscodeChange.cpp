#include "keybag/passcode/LVPasscodeChange.h"

#include "keybag/front/LVBootVariables.h"
#include "keybag/front/LVLog.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVSecureSave.h"
#include "keybag/keystore/LVVolumeMapping.h"
#include "keybag/lockout/LVLockModelNotes.h"
#include "keybag/passcode/LVPersonaBagHandle.h"

namespace lockvaultd {

namespace {

struct GenerationCode {
    DKReturn keyStore;
    int code;
};

// How a class-key generation change's key-store answer reaches the client.
constexpr GenerationCode kGenerationCodes[] = {
    {kDKReturnNotReadable, -3},
    {kDKReturnNotPermitted, -3},
    {kDKReturnNotReady, -13},
};

constexpr int kGenerationOtherFailure = -1000;

int generationCode(DKReturn code) {
    if (code == 0)
        return 0;
    for (const auto& row : kGenerationCodes) {
        if (row.keyStore == code)
            return row.code;
    }
    return kGenerationOtherFailure;
}

bool present(const void* secret, uint32_t length) {
    return secret && length != 0;
}

const char* shown(const void* secret, uint32_t length) {
    return present(secret, length) ? "SECRET" : "NULL";
}

void logChange(const char* name, const void* oldSecret, uint32_t oldLength, const void* newSecret,
               uint32_t newLength, const platform::Data* opaque) {
    lockvaultd_log(name, "oldpass=%s newpass=%s %s", shown(oldSecret, oldLength),
                   shown(newSecret, newLength), opaque ? "has blob" : "no blob");
}

const void* orNull(const void* secret, uint32_t length) {
    return present(secret, length) ? secret : nullptr;
}

std::optional<platform::Data> dataUnder(const platform::Dictionary& bag, const char* key) {
    const platform::Data* found = platform::get<platform::Data>(bag, key);
    return found ? std::optional(*found) : std::nullopt;
}

} // namespace

int lockvaultd_changepasscode(int persona, const void* oldSecret, uint32_t oldLength,
                              const void* newSecret, uint32_t newLength,
                              const platform::Data* opaque) {
    const char* name = "lockvaultd_changepasscode";
    logChange(name, oldSecret, oldLength, newSecret, newLength, opaque);
    const bool phraseChange = present(oldSecret, oldLength) && present(newSecret, newLength);
    int code = LVChangeSystemSecret(persona_bag_handle(persona), lv_foreground_user_id(),
                                    orNull(oldSecret, oldLength), int32_t(oldLength),
                                    orNull(newSecret, newLength), int32_t(newLength), opaque);
    if (code != 0) {
        lockvaultd_log(name, "Can't change passcode: 0x%08x", code);
        return code;
    }
    lockvaultd_log(name, "change passcode success");
    if (phraseChange) {
        lockvaultd_log(name, "posting passcode change statistics");
        LVPostTallyScalar(kLVPhraseChangeStatistic, 0, 0, 1);
    }
    return 0;
}

int lockvaultd_changepasscode_escrow(const platform::Data* escrow, const void* oldSecret,
                                     uint32_t oldLength, const void* newSecret, uint32_t newLength,
                                     bool keepState, const platform::Data* opaque) {
    const char* name = "lockvaultd_changepasscode_escrow";
    logChange(name, oldSecret, oldLength, newSecret, newLength, opaque);
    static const platform::Data kNoEscrow;
    // The key store's packed list drops null entries, so an absent secret travels as an empty
    // one: the escrow record then stands in for the old passcode.
    static const uint8_t kEmpty[1] = {0};
    auto orEmpty = [](const void* secret, uint32_t length) {
        return present(secret, length) ? secret : static_cast<const void*>(kEmpty);
    };
    int code = LVChangeSystemSecretWithEscrow(
        escrow ? *escrow : kNoEscrow, orEmpty(oldSecret, oldLength),
        present(oldSecret, oldLength) ? int32_t(oldLength) : 0, orEmpty(newSecret, newLength),
        present(newSecret, newLength) ? int32_t(newLength) : 0, keepState ? 1 : 0, opaque);
    if (code != 0) {
        code = -1;
        lockvaultd_log(name, "Can't change passcode: 0x%08x", code);
        return code;
    }
    lockvaultd_log(name, "change passcode success");
    return 0;
}

std::optional<platform::Data> lockvaultd_getpasscodeblob(int persona, int flag) {
    auto bag = lv_load_caller_keybag(persona);
    if (!bag) {
        lockvaultd_log("lockvaultd_getpasscodeblob",
                       "Huh? can't load the bag. That makes no sense");
        return std::nullopt;
    }
    return dataUnder(*bag, flag == 1 ? kLVBackupKeyBagKeysKey : kLVOpaqueStuffKey);
}

int lockvaultd_changegeneration(int persona, const void* secret, uint32_t length, uint32_t option) {
    const char* name = "lockvaultd_changegeneration";
    const int32_t callerHandle = persona_bag_handle(persona);
    int32_t handle = 0;
    if (jpk_get_bag_handle(callerHandle, &handle) != 0)
        return -1;
    const void* passcode = orNull(secret, length);
    uint64_t newHandle = 0;
    DKReturn code = jpk_change_secret(handle, passcode, int32_t(length), passcode, int32_t(length),
                                      option, &newHandle);
    if (code != 0)
        return generationCode(code);
    lockvaultd_log(name, "Starting transition to new system bag at handle %d", int32_t(newHandle));
    auto bag = lv_load_caller_keybag(persona);
    if (!bag) {
        lockvaultd_log(name, "Failed to load system keybag");
        return kGenerationOtherFailure;
    }
    auto opaque = dataUnder(*bag, kLVOpaqueStuffKey);
    if (opaque)
        lockvaultd_log(name, "Got opaqueStuff from ondisk keybag");
    if (LVSaveSystemBagHandle(int32_t(newHandle), kLVDataVolumeBase, opaque ? &*opaque : nullptr, 1,
                              kLVSaveRollWipeKey) != 0)
        return kGenerationOtherFailure;
    if (option == 0)
        return 0;
    return generationCode(
        jpk_set_system_with_passcode(int32_t(newHandle), callerHandle, passcode, int32_t(length)));
}

int lockvaultd_iskeyrolling(int32_t* value) {
    int exists = 0;
    if (getNVRam(kLVKeyRollingVariable, &exists, nullptr) != 0) {
        lockvaultd_log("lockvaultd_iskeyrolling", "nvram keyroll check failed");
        return 2;
    }
    lockvaultd_log("lockvaultd_iskeyrolling", "nvram keyroll check success");
    *value = exists ? 1 : 0;
    return *value;
}

std::optional<platform::Dictionary> lockvaultd_getlockstateinfo(int persona, int32_t uid) {
    if (!lv_caller_is_foreground(persona))
        return std::nullopt;
    return lv_lock_model_copy_lock_state_info(uid == 0 ? lv_foreground_user_id() : uid);
}

bool lockvaultd_getDeviceLockState(int persona, int32_t uid, bool extended, uint32_t* state) {
    const int32_t handle = uid == -1 ? persona_bag_handle(persona) : -uid;
    JPKDeviceState record{};
    DKReturn code = extended ? jpk_get_extended_device_state(handle, &record)
                             : jpk_get_device_state(handle, &record);
    if (code != 0) {
        lockvaultd_log("lockvaultd_getDeviceLockState",
                       "jpk_get_device_state/jpk_get_extended_device_state failed with %d",
                       int(code));
        return false;
    }
    *state = record.sls;
    return true;
}

} // namespace lockvaultd
