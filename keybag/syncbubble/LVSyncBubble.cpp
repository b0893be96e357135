#include "keybag/syncbubble/LVSyncBubble.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVBootVariables.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/syncbubble/LVSyncBag.h"
#include "keybag/volumes/LVUserVolume.h"
#include "platform/keychain/KeychainTransfer.h"
#include "platform/notify/Notify.h"
#include "platform/simkernel/KernelFacilities.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace lockvaultd {

namespace {

using Env = LVSyncBubbleEnvironment;


int32_t recordUID(const platform::Dictionary& record) {
    return dict_get_int(record, kQLVUserSessionIDKey);
}

// The record's service list; null when it has none or the value is not a list.
const platform::Array* serviceList(const platform::Dictionary& record) {
    auto it = record.find(kLVUserSessionSyncBootstrapServicesKey);
    if (it == record.end() || !it->second.isArray())
        return nullptr;
    return &it->second.asArray();
}

// The keychain's outcome is only logged.
void handToKeychain(const char* name, const platform::Array& list, int32_t uid) {
    if (platform::keychain::_VSSyncBubbleTransfer(list, uint32_t(uid), 0) == 1)
        lockvaultd_log(name, "_VSSyncBubbleTransfer success");
    else
        lockvaultd_log(name, "_VSSyncBubbleTransfer failed");
}

void transferToKeychain(const char* name, const char* what, const platform::Array& list,
                        int32_t uid) {
    lockvaultd_log(name, "Calling _VSSyncBubbleTransfer(%s) for uid %d with array %@", what, uid,
                   platform::Value(list));
    handToKeychain(name, list, uid);
}

void dropSandboxHome(const Env& env, const char* name, int32_t uid) {
    lockvaultd_log(name, "Removing Sandbox kext path upload for bubble with uid %ds", uid);
    env.removeSandboxHomedir(uid);
}

bool hasUserVolume(const platform::Dictionary& record) {
    return lv_user_session_globals().isStratafs &&
           record.count(kQLVUserSessionVolumeDeviceNodeKey);
}

// Undoes a failed start after the volume was mounted.
void undoBubbleStart(const Env& env, const LVSessionRecord& record, int32_t uid) {
    const char* name = "load_syncdomain";
    bool unmounted = env.unmountUserVolume(*record, 0);
    if (!unmounted) {
        lockvaultd_log(name, "Failed to unmount a user mount after failed keybag load, retying "
                             "with force option");
        unmounted = env.unmountUserVolume(*record, kLVForcedUnmount);
    }
    if (unmounted)
        lockvaultd_log(name, "StratafsUser Volume unmounted after bubble load failure");
    else
        lockvaultd_log(name, "StratafsUser Volume failed to unmount with FORCE option after "
                             "bubble load failure");
    dropSandboxHome(env, name, uid);
}

// A start's mount: mounts the volume and loads the sync bag; 0 or -1 (undone).
int mountAndLoadSyncBag(const Env& env, const LVSessionRecord& record, int32_t uid) {
    const char* name = "load_syncdomain";
    if (!env.mountUserVolume(*record)) {
        lockvaultd_log(name, "StratafsUser Volume failed to mount for sync bubble, bailling on "
                             "starting the bubble");
        dropSandboxHome(env, name, uid);
        return -1;
    }
    lockvaultd_log(name, "StratafsUser Volume mounted at home directory for Sync bubble");
    if (!dict_get_bool(*record, kLVUserSessionHasSyncBagKey)) {
        lockvaultd_log(name, "SyncBag does not exist for the User:%d, bailling on starting the "
                             "bubble",
                       uid);
        undoBubbleStart(env, record, uid);
        return -1;
    }
    int rc = loadSyncBagForSyncBubble(record, uid);
    if (rc != 0) {
        lockvaultd_log(name, " Failed to load the SyncBag for User:%d with Error:%d, bailling on "
                             "starting the bubble",
                       uid, rc);
        undoBubbleStart(env, record, uid);
        return -1;
    }
    lockvaultd_log(name, "Loaded the SyncBag for User:%d", uid);
    return 0;
}

void unloadBubbleSyncBag(const LVSessionRecord& record, int32_t uid, const char* name) {
    if (unloadSyncBagForSyncBubble(record, uid) == 0)
        lockvaultd_log(name, "Succesfully unloaded the SyncBag for user:%d", uid);
    else
        lockvaultd_log(name, "Failed to unload SyncBag for user:%d", uid);
}

// An end's unmount: the volume goes, and the sync bag unless services are pending.
void releaseUserVolume(const Env& env, const LVSessionRecord& record, int32_t uid) {
    const char* name = "unload_syncdomain";
    updateNativeUserSessionStats(*record);
    bool unmounted = env.unmountUserVolume(*record, 0);
    if (!unmounted) {
        lockvaultd_log(name, "Failed to unmount a sync user volume, retying with force option");
        unmounted = env.unmountUserVolume(*record, kLVForcedUnmount);
    }
    lockvaultd_log(name, unmounted ? "StratafsUser Volume unmounted after Sync bubble"
                                   : "StratafsUser Volume failed to unmount after sync bubble");
    if (!dict_get_bool(*record, kLVUserSessionHasSyncBagKey)) {
        lockvaultd_log(name, "SyncBag does not exist for User:%d", uid);
        return;
    }
    lockvaultd_log(name, "checking pending sync services for user:%d", uid);
    if (record->count(kLVUserSessionSyncBootstrapServicesKey)) {
        lockvaultd_log(name, "Pending Sync services, so unload syncbag, but retain for user %d",
                       uid);
        unloadBubbleSyncBag(record, uid, name);
        return;
    }
    lockvaultd_log(name, "No pending sync services, trying to remove syncbag for user:%d", uid);
    if (removeSyncBagForSyncBubble(record, uid, true) == 0)
        lockvaultd_log(name, "Succesfully removed the SyncBag for user:%d", uid);
    else
        lockvaultd_log(name, "Failed to remove SyncBag for user:%d", uid);
}

void postUserChanged(const char* name) {
    lockvaultd_log(name, "lockvaultd %s posting notification: %s\n", name,
                   kLockvaultUserChangedNotificationToken);
    notify_post(kLockvaultUserChangedNotificationToken);
}

// Why the autoload must not start a bubble now; null when it may.
const char* autoLoadBlocker(const Env& env) {
    const auto& table = lv_user_session_globals().syncBubbleTable;
    if (lv_stop_auto_bubble_launch())
        return " XXXXXXXXXXXXXX BOOTARGS SET TO STOP AUTO BUBBLE LOAD XXXXXXXXXXXXXX";
    if (!table)
        return "Returning, no Users list for bubble empty";
    if (table->empty())
        return "Returning, no Users listed for sync bubble";
    if (env.anyBubblePopClients())
        return "Returning, sync bubble blocked by bubblepop holders";
    if (env.inLogoutProcess())
        return "Returning, sync bubble blocked by logout process";
    return nullptr;
}

} // namespace

void RegisterSyncServiceWithSession(const LVSessionRecord& record, const std::string& name) {
    const char* fn = "RegisterSyncServiceWithSession";
    lockvaultd_log(fn, "RegisterSyncService: bootstrap-service %@", platform::Value(name));
    const platform::Array* current = serviceList(*record);
    platform::Array list = current ? *current : platform::Array{};
    if (std::find(list.begin(), list.end(), platform::Value(name)) != list.end()) {
        lockvaultd_log(fn, "RegisterSyncService: bootstrap-service already present: %@",
                       platform::Value(name));
        return;
    }
    list.push_back(name);
    (*record)[kLVUserSessionSyncBootstrapServicesKey] = list;
    lockvaultd_log(fn, "RegisterSyncService: bootstrapservices list array: %@",
                   platform::Value(list));
    int32_t uid = recordUID(*record);
    (*record)[kQLVUserSessionDirtyKey] = true;
    AppendSyncBubbleSession(uid);
    SaveAllUserSessions();
    transferToKeychain(fn, "Register", list, uid);
}

void RegisterSyncService(const std::string& name) {
    if (LVSessionRecord record = findUsersessionByForeground())
        RegisterSyncServiceWithSession(record, name);
}

void UnRegisterSyncServiceWithSession(const LVSessionRecord& record, const std::string& name) {
    const char* fn = "UnRegisterSyncServiceWithSession";
    if (!record->count(kLVUserSessionSyncBootstrapServicesKey)) {
        lockvaultd_log(fn, "NO BootstrapServices Key in Current session");
        return;
    }
    const platform::Array* current = serviceList(*record);
    if (!current || current->empty())
        return;
    platform::Array list = *current;
    auto found = std::find(list.begin(), list.end(), platform::Value(name));
    if (found == list.end())
        return;
    list.erase(found);
    int32_t uid = recordUID(*record);
    if (list.empty()) {
        lockvaultd_log(fn, "NO More BootstrapServices, remove key");
        clearSessionSyncState(record, uid);
    } else {
        (*record)[kLVUserSessionSyncBootstrapServicesKey] = list;
    }
    SaveAllUserSessions();
    transferToKeychain(fn, "Unregister", list, uid);
}

void UnRegisterSyncService(const std::string& name) {
    if (LVSessionRecord record = findUsersessionByForeground())
        UnRegisterSyncServiceWithSession(record, name);
}

void UnRegisterSyncServiceForUID(int32_t uid, const std::string& name) {
    if (LVSessionRecord record = findUsersessionByUID(uid))
        UnRegisterSyncServiceWithSession(record, name);
}

void UpdateFinalSyncServiceKeychain() {
    LVSessionRecord record = findUsersessionByForeground();
    const platform::Array* list = record ? serviceList(*record) : nullptr;
    if (!list)
        return;
    const char* fn = "UpdateFinalSyncServiceKeychain";
    lockvaultd_log(fn, "Notifying Bubble bootstrap-service list for keychain update");
    handToKeychain(fn, *list, recordUID(*record));
}

std::optional<platform::Array> copySyncBootstrapServicesForUID(int32_t uid) {
    LVSessionRecord record = findUsersessionByUID(uid);
    const platform::Array* list = record ? serviceList(*record) : nullptr;
    if (!list)
        return std::nullopt;
    return *list;
}

void setForegroundSyncTasks(const platform::Array& tasks) {
    if (LVSessionRecord record = findUsersessionByForeground())
        (*record)[kLVUserSessionSyncTasksKey] = tasks;
}

int load_syncdomain(const LVSyncBubbleEnvironment& env, int32_t uid) {
    const char* name = "load_syncdomain";
    LVSessionRecord record = findUsersessionByUID(uid);
    if (!record) {
        lockvaultd_log(name, "No UserSession present for uid %d,bailing on starting the bubble",
                       uid);
        return -1;
    }
    const std::string* home = dict_get_string(*record, kQLVUserSessionHomeDirKey);
    std::string homePath = home ? *home : std::string();
    lockvaultd_log(name, "Adding Sandbox-kext path upload for bubble with uid %d, path:%s", uid,
                   homePath);
    if (!env.setSandboxHomedir(uid, homePath, 0)) {
        lockvaultd_log(name, "Failed to add homepath to Sandbox for uid:%d, bailling on starting "
                             "the bubble",
                       uid);
        return -1;
    }
    lockvaultd_log(name, "Set homepath to Sandbox for uid:%d", uid);
    bool withVolume = hasUserVolume(*record);
    if (withVolume && mountAndLoadSyncBag(env, record, uid) != 0)
        return -1;
    int rc = env.createPersona(uid);
    if (rc == 0) {
        lv_user_session_globals().currentSyncBubbleUID = uid;
        lockvaultd_log(name, "Created persona domain for uid:%d ", uid);
        return 0;
    }
    lockvaultd_log(name, "Failed to create persona domain for uid:%d with error:%d, bailing on "
                         "starting the bubble",
                   uid, rc);
    if (withVolume) {
        unloadBubbleSyncBag(record, uid, name);
        undoBubbleStart(env, record, uid);
    } else {
        dropSandboxHome(env, name, uid);
    }
    return rc;
}

int unload_syncdomain(const LVSyncBubbleEnvironment& env, int32_t uid, int notify) {
    const char* name = "unload_syncdomain";
    int rc = env.destroyPersona(uid, notify);
    if (rc == 0) {
        lv_user_session_globals().currentSyncBubbleUID = -1;
        lockvaultd_log(name, "Destroyed persona domain for uid:%d ", uid);
    } else {
        lockvaultd_log(name, "Failed to destroy persona domain for uid:%d with error:%d", uid, rc);
    }
    dropSandboxHome(env, name, uid);
    LVSessionRecord record = findUsersessionByUID(uid);
    if (!record)
        return rc;
    if (hasUserVolume(*record))
        releaseUserVolume(env, record, uid);
    if (notify && dict_get_bool(*record, kQLVUserSessionDisabledKey) &&
        !dict_get_bool(*record, kQLVUserSessionDirtyKey))
        postUserChanged(name);
    return rc;
}

bool lv_stop_auto_bubble_launch() {
    return lv_boot_arguments().find(kLVStopAutoBubbleLaunchBootArg) != std::string::npos;
}

int lv_bubble_launch_delay() {
    std::string args = lv_boot_arguments();
    size_t at = args.find(kLVBubbleLaunchDelayBootArg);
    if (at == std::string::npos)
        return kLVDefaultBubbleLaunchDelay;
    int delay = 0;
    const char* text = args.c_str() + at + std::strlen(kLVBubbleLaunchDelayBootArg);
    if (std::sscanf(text, "%d", &delay) != 1)
        return kLVDefaultBubbleLaunchDelay;
    return delay;
}

void startAutoLoadSyncBubbleSessions(const LVSyncBubbleEnvironment& env) {
    const char* name = "startAutoLoadSyncBubbleSessions";
    lockvaultd_log(name, "IN startAutoLoadSyncBubbleSessions");
    if (lv_stop_auto_bubble_launch()) {
        lockvaultd_log(name, " XXXXXXXXXXXXXX BOOTARGS SET TO STOP AUTO BUBBLE LOADS "
                             "XXXXXXXXXXXXXX");
        return;
    }
    lockvaultd_log(name, "XXXXXXXXXXXXXX SYNC BUBBLE AUTOLOAD ENABLED BY BOOTARGS XXXXXXXXXXXXXX");
    const auto& table = lv_user_session_globals().syncBubbleTable;
    if (!table)
        return;
    if (table->empty()) {
        lockvaultd_log(name, "No uids in the bubble to kicksart, returning");
        return;
    }
    int delay = lv_bubble_launch_delay();
    lockvaultd_log(name, "XXXXXXXXXXXXXX Kickstart after %d seconds XXXXXXXXXXXXXX", delay);
    auto queue = lv_queues().userSession;
    if (!queue)
        return;
    queue->after(std::chrono::seconds(std::max(delay, 0)), [env = &env] { autoLoadSyncBubbleSessions(*env); });
}

// A failed uid moves to the end; the walk stays at its position, where the next uid now is,
// and visits as many positions as the table held, so no uid is tried twice in one walk.
void autoLoadSyncBubbleSessions(const LVSyncBubbleEnvironment& env) {
    const char* name = "autoLoadSyncBubbleSessions";
    lockvaultd_log(name, "XXXXXXXXXXXXXX Kickstarting the bubble session  XXXXXXXXXXXXXX");
    if (const char* blocker = autoLoadBlocker(env)) {
        lockvaultd_log(name, "%s", blocker);
        return;
    }
    auto& table = lv_user_session_globals().syncBubbleTable;
    int32_t foreground = findCurrentForegroundID();
    size_t position = 0;
    size_t steps = table->size();
    for (size_t step = 0; step < steps && table && position < table->size(); ++step) {
        int32_t uid = (*table)[position];
        if (uid == foreground) {
            lockvaultd_log(name, "Current FGID is the bubble UID, postpone load..");
            ++position;
            continue;
        }
        lockvaultd_log(name, "Current FGID is not the bubble UID, load");
        if (load_syncdomain(env, uid) == 0)
            return;
        lockvaultd_log(name, "Load Syncbubble failed, Append this bubble session to the end, Try "
                             "Later");
        AppendSyncBubbleSession(uid);
        if (table->size() == 1)
            return;
    }
}

} // namespace lockvaultd
