// The session keybags: loading and unlocking a user's bag, and creating one.
#include "keybag/creation/LVSessionCreation.h"
#include "keybag/front/LVKeyStoreErrors.h"
#include "keybag/front/LVLog.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVSecureSave.h"
#include "keybag/lockout/QLVDeviceLockModel.h"
#include "keybag/volumes/LVUserVolume.h"

namespace lockvaultd {

namespace {

// The uid's entry of "userbag.kb" as stored (with or without keys); none when absent.
std::optional<platform::Dictionary> userBagEntry(int32_t uid) {
    platform::Dictionary file;
    if (LVLoadLoadKeyBagFile(kLVKeyBagDirectory, kLVUserBagName, &file) != 0)
        return std::nullopt;
    auto entry = file.find(std::to_string(uid));
    if (entry == file.end() || !entry->second.isDictionary())
        return std::nullopt;
    return entry->second.asDictionary();
}

bool bindsVolume(int32_t uid) {
    return uid != kLVLoginWindowUID && lv_user_session_globals().isNative;
}

// The load's bag: the one from the user-bag file becomes the uid's session bag. The
// loaded handle goes to `loaded` so that the caller unloads it whatever happens next.
int loadSessionBagFromFile(const LVSessionRecord& record, int32_t uid, int32_t* loaded,
                           int32_t* session) {
    const char* name = "loadKeybagForUserSession";
    auto entry = userBagEntry(uid);
    if (!entry) {
        lockvaultd_log(name, "no user bag found for UID %d", uid);
        return kLVNoUserBag;
    }
    auto keys = entry->find(kLVKeyBagKeysKey);
    if (keys == entry->end() || !keys->second.isData()) {
        lockvaultd_log(name, "no keybag in user bag plist");
        return kLVUserBagWithoutKeys;
    }
    const platform::Data& bytes = keys->second.asData();
    DKReturn code = jpk_load_bag(bytes.data(), bytes.size(), loaded);
    if (code != 0) {
        lockvaultd_log(name, "failed to load bag for user %d: 0x%x", uid, code);
        *loaded = -1;
        return convert_keystore_error(code);
    }
    code = jpk_set_system(*loaded, uid);
    if (code != 0) {
        lockvaultd_log(name, "failed to set bag handle %d as session bag for UID %d: 0x%x", *loaded,
                       uid, code);
        return convert_keystore_error(code);
    }
    if (bindsVolume(uid)) {
        lockvaultd_log(name, "seting StratafsVolumeID For KeyBag");
        setStratafsVolumeIDForKeyBag(*loaded, uid, record.get(), 0);
    }
    code = jpk_get_bag_handle(-uid, session);
    if (code != 0) {
        lockvaultd_log(
            name,
            "loaded bag handle %ld as session bag for %d, but got no session handle back: 0x%x",
            int64_t(*loaded), uid, code);
        return convert_keystore_error(code);
    }
    return 0;
}

int updateGracePeriod(int32_t session, int32_t uid, const void* passcode, int32_t length,
                      int32_t grace) {
    const char* name = "loadKeybagForUserSession";
    lockvaultd_log(name, "TRYING TO UPDATE GRACE PERIOD FOR USER:%d with %d secs", uid, grace);
    DKReturn code =
        jpk_set_configuration(session, passcode, size_t(length), {{"GracePeriod", int64_t(grace)}});
    if (code != 0) {
        lockvaultd_log(name,
                       "FAILED TO JPK update Graceperiod of %d secs FOR USER:%d with error:%d",
                       grace, uid, code);
        return int(code);
    }
    lockvaultd_log(name, "SUCCESSFUL JPK update of Graceperiod FOR USER:%d with %d secs", uid,
                   grace);
    int saved = LVSaveUserBagHandle(session, uid, nullptr, kLVSaveRollWipeKey);
    if (saved == 0)
        lockvaultd_log(name, "SUCCESSFUL  saving of Keybag FOR USER:%d with Graceperiod of %d secs",
                       uid, grace);
    else
        lockvaultd_log(name, "FAILED to save Keybag FOR USER:%d with Graceperiod of %d secs", uid,
                       grace);
    return saved;
}

int unlockSessionBag(int32_t session, int32_t uid, const void* passcode, int32_t length,
                     int updateGrace, int32_t grace) {
    auto model = QLVDeviceLockModelEducationalMode::sharedLockModelWithUID(uint32_t(uid));
    model->notePasscodeEntryBegan();
    DKReturn code = jpk_unlock_device(session, passcode, length);
    if (code != 0) {
        lockvaultd_log("loadKeybagForUserSession", "failed to unlock session bag handle %ld: 0x%x",
                       int64_t(session), code);
        model->notePasscodeUnlockFailed();
        if (model->isWipePending())
            return kLVWipePendingAfterWrongPasscode;
        if (model->isTemporarilyBlocked() || model->isPermanentlyBlocked())
            return kLVBlockedAfterWrongPasscode;
        return convert_keystore_error(code);
    }
    model->notePasscodeUnlockSucceeded();
    if (updateGrace == 1)
        return updateGracePeriod(session, uid, passcode, length, grace);
    return 0;
}

} // namespace

int loadKeybagForUserSession(const LVSessionRecord& record, int32_t uid, const void* passcode,
                             int32_t passcodeLength, int updateGrace, int32_t graceSeconds) {
    int32_t session = -1;
    int32_t loaded = -1;
    int result = 0;
    DKReturn code = jpk_get_bag_handle(-uid, &session);
    if (code == kJPKNotFound)
        result = loadSessionBagFromFile(record, uid, &loaded, &session);
    else if (code != 0)
        result = convert_keystore_error(code);
    if (result == 0 && passcode && passcodeLength > 0)
        result =
            unlockSessionBag(session, uid, passcode, passcodeLength, updateGrace, graceSeconds);
    if (loaded != -1)
        jpk_unload_bag(loaded);
    return result;
}

int createKeybagForUserSession(const LVSessionRecord& record, int32_t uid, const void* passcode,
                               int32_t passcodeLength, int32_t graceSeconds) {
    const char* name = "createKeybagForUserSession";
    if (userBagEntry(uid))
        return 0;
    int32_t handle = -1;
    DKReturn code = jpk_create_bag(passcode, passcodeLength, 0, &handle);
    if (code != 0) {
        lockvaultd_log(name, "failed to create keybag for uid %d: 0x%x", uid, code);
        return convert_keystore_error(code);
    }
    lockvaultd_log(name, "Created keybag for uid:%d", uid);
    int result = 0;
    if (graceSeconds > 0) {
        lockvaultd_log(name, "TRYING TO SET GRACE PERIOD FOR USER with %d secs", graceSeconds);
        code = jpk_set_configuration(handle, passcode, size_t(passcodeLength),
                                     {{"GracePeriod", int64_t(graceSeconds)}});
        if (code == 0)
            lockvaultd_log(name, "SUCCESSFUL Setting of Graceperiod of %d secs", graceSeconds);
        else
            lockvaultd_log(name, "FAILED TO SET  Graceperiod of %d secs with error:%d",
                           graceSeconds, code);
    }
    lockvaultd_log(name, "Saving keybag for uid:%d", uid);
    result = LVSaveUserBagHandle(handle, uid, nullptr, kLVSaveRollWipeKey);
    if (result == 0) {
        lockvaultd_log(name, "Setting it to  System for user:%d", uid);
        code = jpk_set_system_with_passcode(handle, uid, passcode, passcodeLength);
        if (code != 0) {
            lockvaultd_log(name, "failed to set keybag as session bag for uid %d: 0x%x", uid, code);
            if (int removed = LVSaveUserBagHandle(-1, uid, nullptr, kLVSaveRollWipeKey))
                lockvaultd_log(name, "Failed to remove user bag for session %d: %d", uid, removed);
            result = convert_keystore_error(code);
        } else if (bindsVolume(uid)) {
            lockvaultd_log(name, "seting StratafsVolumeID For KeyBag ");
            setStratafsVolumeIDForKeyBag(handle, uid, record.get(), 1);
        }
    }
    jpk_unload_bag(handle);
    return result;
}

} // namespace lockvaultd
