// Removing a user session, and the internal test set-up of the multi-user mode.
#include "keybag/creation/LVSessionCreation.h"
#include "keybag/creation/LVSessionCreationLibraries.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVSecureSave.h"
#include "keybag/lockout/QLVDeviceLockModel.h"
#include "keybag/sessions/LVPasswdTable.h"
#include "keybag/syncbubble/LVSyncBag.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "keybag/volumes/LVHomeLayout.h"
#include "keybag/volumes/LVUserVolume.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/fs/MakePath.h"
#include "platform/fs/RemoveFile.h"
#include "platform/notify/Notify.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {

namespace {

constexpr const char* kName = "removeUserSessionInternal";
constexpr const char* kDeletedDirectory = "/private/var/DELETED";

int32_t uidOf(const LVSessionRecord& record) {
    return dict_get_int(*record, kQLVUserSessionIDKey);
}

void endSyncState(const LVSyncBubbleEnvironment& bubbles, const LVSessionRecord& record,
                  int32_t uid) {
    auto& r = *record;
    bool dirty = dict_get_bool(r, kQLVUserSessionDirtyKey);
    lockvaultd_log(kName,
                   dirty ? "REMOVING A DIRTY USERSESSOIN with uid %d"
                         : "REMOVING A CLEAN USERSESSION with uid %d",
                   uid);
    RemoveSyncBubbleSession(uid);
    RemoveLRUSession(uid);
    unload_syncdomain(bubbles, uid, 0);
    lockvaultd_log(kName, "Unloaded the syncbubble, wait for a sec");
    platform::Clock::sleepFor(std::chrono::seconds(1));
    r[kQLVUserSessionForegroundKey] = false;
    lv_note_foreground_change();
}

void unloadUserBag(int32_t uid) {
    lockvaultd_log(kName, "Unloading UserKeyBag for User:%d", uid);
    int32_t handle = -1;
    DKReturn code = jpk_get_bag_handle(-uid, &handle);
    if (code != 0) {
        lockvaultd_log(kName, "no Userbag found for UID %d with error:0x%x", uid, code);
        return;
    }
    // A session bag is addressed by -uid; the key store drops those with their sync bags.
    code = handle < 0 ? jpk_unload_session_bags(handle) : jpk_unload_bag(handle);
    if (code != 0)
        lockvaultd_log(kName, "failed to unload Userbag for UID %d with error:0x%x", uid, code);
}

// A mounted volume cannot be deleted; a background user's may still be mounted since its
// load, so it goes first.
void removeVolume(const LVSessionRecord& record, int32_t uid) {
    auto& r = *record;
    if (isStratafsUserVolumeMounted(r, nullptr) == 1)
        unMountStratafsUserVolume(r, kLVForcedUnmount);
    if (deleteStratafsUserVolume(r))
        lockvaultd_log(kName, "Removed Stratafs User volume for user %d", uid);
    else
        lockvaultd_log(kName, "Failed to remove Stratafs User volume for user %d", uid);
    int error = removeSyncBagForSyncBubble(record, uid, true);
    if (error == 0)
        lockvaultd_log(kName, "Removed Syncbag for User successfully");
    else
        lockvaultd_log(kName, "Failed to remove SyncBag for the user:%d with error:%d", uid, error);
}

// What cannot be removed now is moved aside; the next early-boot pass deletes it.
void removeHome(platform::Dictionary& r, int32_t uid) {
    const std::string* home = dict_get_string(r, kQLVUserSessionHomeDirKey);
    if (home && !home->empty()) {
        lockvaultd_log(kName, "Removing HomeDirectory:%s for the uid %d", *home, uid);
        std::string host = platform::DevicePath(*home);
        if (platform::fs::removefile(host.c_str(), nullptr, platform::fs::kRemoveFileRecursive) ==
                0 ||
            errno == ENOENT) {
            lockvaultd_log(kName, "User HomeDirectory successfully removed");
        } else {
            lockvaultd_log(kName, "User HomeDirectory could not be completely removed, moving it "
                                  "to delete on reboot");
            platform::fs::mkpath_np(platform::DevicePath(kDeletedDirectory).c_str(), 0700);
            std::string aside = std::string(kDeletedDirectory) + "/euser_" + std::to_string(uid);
            if (::rename(host.c_str(), platform::DevicePath(aside).c_str()) == 0)
                lockvaultd_log(kName, "Moved %s to %s", *home, aside);
            else
                lockvaultd_log(kName, "Failed Move %s to %s with error:%s", *home, aside,
                               std::strerror(errno));
        }
    }
    r[kLVUserSessionFileSystemSetKey] = false;
}

void dropRecord(int32_t uid) {
    auto& g = lv_user_session_globals();
    auto& table = g.userSessionTable;
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (!*it || dict_get_int(**it, kQLVUserSessionIDKey) != uid)
            continue;
        lockvaultd_log(kName, "found the Usersession with uid=%d, removing", uid);
        table.erase(it);
        lv_note_foreground_change();
        break;
    }
    if (g.isStratafs && !g.isNative && g.sessionCount() == 1) {
        g.volumeType = kQLVUserSessionStratafsNativeVolume;
        g.isNative = true;
    }
    removepasswd_entry(uid);
}

void removeFile(const char* path, const char* done, const char* failure) {
    if (::unlink(platform::DevicePath(path).c_str()) == 0)
        lockvaultd_log("setupInternalEduModeTest", "%s", done);
    else
        lockvaultd_log("setupInternalEduModeTest", "%s %s", failure, std::strerror(errno));
}

bool eduModeSetUp() {
    auto& g = lv_user_session_globals();
    g.isStratafs = g.isNative = true;
    g.volumeType = kQLVUserSessionStratafsNativeVolume;
    AddSessionToTable(std::make_shared<platform::Dictionary>(
                          platform::Dictionary{{kQLVUserSessionIDKey, kLVLoginWindowUID}}),
                      false);
    const std::string users = platform::DevicePath(kLVUsersRoot);
    int error = platform::fs::mkpath_np(users.c_str(), 0777);
    // Every test user writes there, whatever the daemon's umask.
    if ((error == 0 || error == EEXIST) && ::chmod(users.c_str(), 0777) != 0)
        error = errno;
    if (error == 0 || error == EEXIST)
        lockvaultd_log("setupInternalEduModeTest", "Created path /var/Users");
    else
        lockvaultd_log("setupInternalEduModeTest", "failed to create:/var/Users (%s)\n",
                       std::strerror(error));
    return true;
}

bool eduModeCleanUp() {
    auto& g = lv_user_session_globals();
    g.isStratafs = g.isNative = false;
    g.volumeType.reset();
    g.userSessionTable.clear();
    lv_note_foreground_change();
    g.syncBubbleTable.reset();
    g.lruTable.reset();
    removeFile(kLVUserSessionFile, "removed USER_SESSION_BAG_PATH",
               "unlink of USER_SESSION_BAG_PATH failed with error");
    removeFile(kLVUserSyncBagFile, "removed USER_SYNC_BAG_PATH",
               "unlink of USER_SYNC_BAG_PATH failed with error");
    removeFile(kQLVLockoutStatePath, "removed /private/var/keybags/LockoutState.plist",
               "unlink of /private/var/keybags/LockoutState.plist failed with error");
    std::string userBag = std::string(kLVDataVolumeBase) + "keybags/" + kLVUserBagName + ".kb";
    removeFile(userBag.c_str(), "removed userBagPath", "unlink of userBagPath failed with error");
    std::string users = platform::DevicePath(kLVUsersRoot);
    if (platform::fs::removefile(users.c_str(), nullptr, platform::fs::kRemoveFileRecursive) == 0)
        lockvaultd_log("setupInternalEduModeTest", "removed /var/Users path");
    else
        lockvaultd_log("setupInternalEduModeTest",
                       "Failed to remove /var/Users heirarchy, please remove it");
    return true;
}

} // namespace

bool removeUserSessionInternal(const LVSyncBubbleEnvironment& bubbles, const LVSessionRecord& record) {
    if (!record)
        return false;
    lockvaultd_log(kName, "removeUserSession: found an exisiting session %@",
                   platform::Value(*record));
    int32_t uid = uidOf(record);
    if (uid == kLVLoginWindowUID) {
        lockvaultd_log(kName, "CANNOT UNLOAD A SIGNINPANE USER SESSION, REMOVE USER FAILED");
        return false;
    }
    if (dict_get_bool(*record, kQLVUserSessionForegroundKey)) {
        lockvaultd_log(kName, "CANNOT UNLOAD A FOREGROUND SESSION, REMOVE USER FAILED");
        return false;
    }
    endSyncState(bubbles, record, uid);
    if (lv_user_session_globals().isNative) {
        unloadUserBag(uid);
        removeVolume(record, uid);
    }
    if (dict_get_bool(*record, kLVUserSessionFileSystemSetKey))
        removeHome(*record, uid);
    lv_sync_delete_user_views(uid);
    if (int error = LVSaveUserBagHandle(-1, uid, nullptr, kLVSaveRollWipeKey)) {
        lockvaultd_log(kName, "Failed to remove user bag for session %d: %d", uid, error);
        return false;
    }
    QLVDeviceLockModelEducationalMode::sharedLockModelWithUID(uint32_t(uid))->userDeleted();
    lockvaultd_log(kName, "layoutDeleteOnly as its already background");
    dropRecord(uid);
    SaveAllUserSessions();
    lockvaultd_log(kName, "lockvaultd %s posting notification: %s\n", kName,
                   kLockvaultUserChangedNotificationToken);
    notify_post(kLockvaultUserChangedNotificationToken);
    return true;
}

bool removeUserSession(const LVSyncBubbleEnvironment& bubbles, const platform::Dictionary& request) {
    return removeUserSessionInternal(bubbles, copyUserSessionWithOptions(request));
}

bool setupInternalEduModeTest(bool setUp) {
    if (!QDGetBoolAnswer("InternalBuild"))
        return false;
    return setUp ? eduModeSetUp() : eduModeCleanUp();
}

} // namespace lockvaultd
