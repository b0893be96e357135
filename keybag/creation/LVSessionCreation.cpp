// Loading a user session: finding the record a request names or making a new user.
#include "keybag/creation/LVSessionCreation.h"

#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/syncbubble/LVSyncBag.h"
#include "keybag/volumes/LVHomeLayout.h"
#include "keybag/volumes/LVUserVolume.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/notify/Notify.h"

namespace lockvaultd {

namespace {

constexpr const char* kName = "loadUserSession";
constexpr int64_t kMegabyte = 1048576;
constexpr int32_t kDefaultGracePeriod = 60;

platform::Value now() {
    return platform::Value(platform::Date::fromSystemClock(platform::Clock::wallNow()));
}

const platform::Value* valueOf(const platform::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

int32_t recordUID(const LVSessionRecord& record) {
    return dict_get_int(*record, kQLVUserSessionIDKey);
}

// With the device full, the least recently booted clean user makes room.
int makeSlot(const LVSyncBubbleEnvironment& bubbles) {
    auto& g = lv_user_session_globals();
    if (g.maxUsers == -1 || g.maxUsers == 0 || g.sessionCount() < g.maxUsers + 1)
        return 0;
    lockvaultd_log(
        kName,
        "MAX USERS(%d) ALREADY CONFIGURED, CurUsers:%ld, may have to DELETE exisiting user session",
        g.maxUsers, long(g.sessionCount()));
    lockvaultd_log(kName, "Tring to MAKE SPACE FOR NEWUSER");
    if (!g.lruTable || g.lruTable->empty()) {
        lockvaultd_log(kName, "No USERs in LRU TABLE, returning");
        return kLVSessionDisabledOrNoSlot;
    }
    LVSessionRecord victim;
    for (int32_t uid : *g.lruTable) {
        LVSessionRecord record = findUsersessionByUID(uid);
        if (!record || dict_get_bool(*record, kQLVUserSessionDirtyKey))
            continue;
        lockvaultd_log(kName, "found a clean Usersession with uid=%d for deletion", uid);
        victim = record;
        break;
    }
    if (!victim) {
        lockvaultd_log(kName,
                       "FAILED to delete an user to create a new one,  cannot add a new user");
        return kLVSessionDisabledOrNoSlot;
    }
    int32_t uid = recordUID(victim);
    lockvaultd_log(kName, "FOUND user:%d to delete, trying deletion", uid);
    bool removed = removeUserSessionInternal(bubbles, victim);
    lockvaultd_log(kName, removed ? "User:%d Deletion successful" : "User:%d Deletion FAILED", uid);
    if (!removed || g.sessionCount() >= g.maxUsers + 1) {
        lockvaultd_log(kName, "FAILED to delete an user,  cannot add a new user");
        return kLVSessionDisabledOrNoSlot;
    }
    lockvaultd_log(kName, "Created a slot for new user by replacing");
    return 0;
}

int32_t freeUID() {
    std::vector<int32_t> used;
    for (const auto& record : lv_user_session_globals().userSessionTable) {
        const platform::Value* uid = record ? valueOf(*record, kQLVUserSessionIDKey) : nullptr;
        if (!uid || !uid->isInteger()) {
            lockvaultd_log(kName, "Failed to translate session ID %u in dictionary", 0u);
            continue;
        }
        used.push_back(int32_t(uid->asInt()));
    }
    int32_t uid = kLVLoginWindowUID;
    while (std::find(used.begin(), used.end(), uid) != used.end())
        ++uid;
    return uid;
}

void copyRequestString(platform::Dictionary& record, const platform::Dictionary& request,
                       const char* key) {
    if (const std::string* value = dict_get_string(request, key))
        record[key] = *value;
    else
        lockvaultd_log(kName, "%s missing in the request", key);
}

// The record of a new user; not made yet.
LVSessionRecord newRecord(const platform::Dictionary& request, int64_t options) {
    auto& g = lv_user_session_globals();
    int32_t uid = freeUID();
    lockvaultd_log(kName, "Creating New UserSession with uid %d", uid);
    auto record = std::make_shared<platform::Dictionary>();
    auto& r = *record;
    r[kQLVUserSessionIDKey] = uid;
    r[kQLVUserSessionGroupIDKey] = uid;
    r[kQLVUserSessionTypeKey] = kQLVUserSessionManagedDevice;
    r[kQLVUserSessionPushwellIDKey] = ++g.pushwellID;
    std::string shortName = shortNameForUID(uid);
    lockvaultd_log(kName, "creating with shortname %s", shortName);
    r[kQLVUserSessionShortNameKey] = shortName;
    const std::string* name = dict_get_string(request, kQLVUserSessionNameKey);
    r[kQLVUserSessionNameKey] = (options & kLVConfigStateTakeName) && name ? *name : shortName;
    copyRequestString(r, request, kQLVUserSessionFirstNameKey);
    copyRequestString(r, request, kQLVUserSessionLastNameKey);
    copyRequestString(r, request, kQLVUserSessionDisplayNameKey);
    const std::string* uuid = dict_get_string(request, kQLVUserSessionUUIDKey);
    r[kQLVUserSessionUUIDKey] =
        (options & kLVConfigStateTakeUUID) && uuid ? *uuid : platform::Uuid::random().string();
    const std::string* alternate = dict_get_string(request, kQLVUserSessionAlternateUUIDKey);
    r[kQLVUserSessionAlternateUUIDKey] = alternate ? *alternate : platform::Uuid::random().string();
    if (const std::string* info = dict_get_string(request, kQLVUserSessionFileInfoKey))
        r[kQLVUserSessionFileInfoKey] = *info;
    if (const platform::Data* opaque = dict_get_data(request, kQLVUserSessionOpaqueDataKey))
        r[kQLVUserSessionOpaqueDataKey] = *opaque;
    r[kQLVUserSessionCreateTimeStampKey] = now();
    r[kQLVUserSessionLoginTimeStampKey] = now();
    r[kQLVUserSessionForegroundKey] = false;
    r[kQLVUserSessionDirtyKey] = false;
    r[kQLVUserSessionDisabledKey] = false;
    r[kQLVUserSessionLoginUserKey] = uid == kLVLoginWindowUID;
    return record;
}

void noteLoginStart(platform::Dictionary& r) {
    if (r.count(kQLVUserSessionFirstLoginStartTimeKey)) {
        r[kQLVUserSessionCachedLoginStartTimeKey] = now();
        r.erase(kQLVUserSessionCachedLoginEndTimeKey);
    } else {
        r[kQLVUserSessionFirstLoginStartTimeKey] = now();
        r.erase(kQLVUserSessionFirstLoginEndTimeKey);
    }
    r[kQLVUserSessionForegroundKey] = false;
}

// Whether the key store's grace period must follow the request's.
int graceUpdate(platform::Dictionary& r, int32_t grace) {
    auto stored = r.find(kQLVUserSessionRequiresPasscodeKey);
    if (stored != r.end() && stored->second.isInteger()) {
        if (stored->second.asInt() == grace)
            return 0;
        if (grace == 0)
            r.erase(stored);
        else
            stored->second = grace;
        return 1;
    }
    r[kQLVUserSessionRequiresPasscodeKey] = grace;
    return grace >= 1 ? 1 : 0;
}

void mountIfVolume(platform::Dictionary& r) {
    if (!lv_user_session_globals().isStratafs || !r.count(kQLVUserSessionVolumeDeviceNodeKey))
        return;
    if (mountStratafsUserVolume(r))
        lockvaultd_log(kName, "StratafsUser Volume mounted at home directory");
    else
        lockvaultd_log(kName, "StratafsUser Volume failed to mount");
}

void unmountAfterFailedLoad(platform::Dictionary& r) {
    if (!lv_user_session_globals().isStratafs || !r.count(kQLVUserSessionVolumeDeviceNodeKey))
        return;
    if (unMountStratafsUserVolume(r, 0))
        return;
    lockvaultd_log(
        kName,
        "Failed to unmount a user mount after failed keybag load, retying with force option");
    if (unMountStratafsUserVolume(r, kLVForcedUnmount))
        lockvaultd_log(kName, "StratafsUser Volume unmounted after keybag load failure");
    else
        lockvaultd_log(
            kName,
            "StratafsUser Volume failed to unmount with FORCE option after keybag load failure");
}

int loadMadeRecord(const LVSessionRecord& record, const void* passcode, int32_t length,
                   int32_t grace) {
    auto& r = *record;
    bool withPasscode = passcode && length > 0;
    int update = withPasscode ? graceUpdate(r, grace) : 0;
    mountIfVolume(r);
    lockvaultd_log(kName, "load existing user keybag and unlock with passcode %s",
                   withPasscode ? "SECRET" : "NULL");
    int code = loadKeybagForUserSession(record, recordUID(record), passcode, length, update, grace);
    if (code != 0) {
        unmountAfterFailedLoad(r);
        lockvaultd_log(kName, "failed to load keybag for user: 0x%x", code);
        lockvaultd_log(kName, "Failed to Load the user keybag:%d", code);
        return code;
    }
    lockvaultd_log(kName, "Loaded the user keybag successfully");
    return 0;
}

void placeHome(platform::Dictionary& r, int32_t uid) {
    auto& g = lv_user_session_globals();
    std::string home = platform::Uuid::random().string();
    if (g.isNative && uid != kLVLoginWindowUID) {
        int64_t size = g.eachUserSize * kMegabyte;
        if (createStratafsUserVolume(r, size, home))
            lockvaultd_log(kName, "Created new Stratafs volume");
        else
            lockvaultd_log(kName, "FAILED TO CREATE Stratafs VOLUME");
        r[kQLVUserSessionLibqweryHomeDirKey] = "/var/Users/" + home;
        r[kQLVUserSessionHomeDirKey] = "/private/var/Users/" + home;
        return;
    }
    lockvaultd_log(kName, "Not an stratafs native user or loginUI, user home in var");
    r[kLVUserSessionNeedsMountKey] = false;
    r[kQLVUserSessionLibqweryHomeDirKey] = "/var/" + home;
    r[kQLVUserSessionHomeDirKey] = "/private/var/" + home;
}

int makeRecord(const LVSessionRecord& record, const void* passcode, int32_t length, int32_t grace) {
    auto& r = *record;
    int32_t uid = recordUID(record);
    placeHome(r, uid);
    auto& g = lv_user_session_globals();
    if (!r.count(kQLVUserSessionUserVolumeTypeKey) && g.volumeType)
        r[kQLVUserSessionUserVolumeTypeKey] = *g.volumeType;
    mountIfVolume(r);
    if (grace > 0)
        r[kQLVUserSessionRequiresPasscodeKey] = grace;
    else
        grace = 0;
    if (int code = createKeybagForUserSession(record, uid, passcode, length, grace)) {
        lockvaultd_log(kName, "failed to create keybag for user: %d", code);
        return code;
    }
    lockvaultd_log(kName, "CREATED a keybag for the user");
    CreateFileLayout(*dict_get_string(r, kQLVUserSessionHomeDirKey), uint32_t(uid), uint32_t(uid),
                     false);
    r[kLVUserSessionFileSystemSetKey] = true;
    return 0;
}

bool syncBagEntryExists(int32_t uid) {
    auto file = platform::readPropertyListFile(platform::DevicePath(kLVUserSyncBagFile));
    if (!file || !file->isDictionary()) {
        lockvaultd_log(kName, "Failed to load userSyncBagDict file");
        return false;
    }
    if (!file->asDictionary().count(std::to_string(uid))) {
        lockvaultd_log(kName,
                       "No syncbag uidkey for the user:%d in userSyncBagDict, removing hasSyncKey",
                       uid);
        return false;
    }
    lockvaultd_log(kName, "Bag exists in UserSyncBag for user :%d", uid);
    return true;
}

// A native user needs a sync bag; its failure does not fail the load.
void ensureSyncBag(const LVSessionRecord& record) {
    auto& r = *record;
    int32_t uid = recordUID(record);
    bool native = lv_user_session_globals().isNative;
    bool hasBag = dict_get_bool(r, kLVUserSessionHasSyncBagKey);
    if (native && hasBag) {
        lockvaultd_log(kName, "The user has Syncbag, verifying its existence");
        if (syncBagEntryExists(uid)) {
            lockvaultd_log(kName, "User %d has valid Syncbag will skip creation of syncbag", uid);
        } else {
            lockvaultd_log(
                kName, "User %d has no valid Syncbag will need to create a new syncbag entry", uid);
            r[kLVUserSessionHasSyncBagKey] = hasBag = false;
        }
    }
    if (!native || hasBag) {
        lockvaultd_log(kName, "ALREADY HAS SYNC BAG or not Stratafs NATIVE VOLUME:%d,%d",
                       int(native), int(hasBag));
        return;
    }
    lockvaultd_log(kName, "Need to create SyncBag for User:%d", uid);
    if (createSyncBagForSyncBubble(record, uid) == 0)
        lockvaultd_log(kName, "Created SyncBag successfully for user:%d", uid);
    else
        lockvaultd_log(kName, "Failed to create SyncBag for user:%d", uid);
}

void addNewRecord(const LVSessionRecord& record) {
    lockvaultd_log(kName, "New Session being added to the table ");
    AddSessionToTable(record, true);
    lockvaultd_log(kName, "New Session added to the table-2 ");
    lockvaultd_log(kName, "PRINTING ALL USERSESSION");
    for (const auto& each : lv_user_session_globals().userSessionTable)
        lockvaultd_log(kName, "%d UserSession is %@", recordUID(each), platform::Value(*each));
    SaveAllUserSessions();
    lockvaultd_log(kName, "lockvaultd %s posting notification: %s\n", kName,
                   kLockvaultUserChangedNotificationToken);
    notify_post(kLockvaultUserChangedNotificationToken);
}

} // namespace

LVSessionRecord loadUserSession(const LVSyncBubbleEnvironment& bubbles,
                                const platform::Dictionary& request, const void* passcode,
                                int32_t passcodeLength, int* code) {
    int scratch = 0;
    int& failure = code ? *code : scratch;
    failure = 0;
    const platform::Value* state = valueOf(request, kLVConfigStateKey);
    int64_t options = state && state->isInteger() ? state->asInt() : ~int64_t(0);
    LVSessionRecord record = copyUserSessionWithOptions(request);
    bool isNew = !record;
    bool made = false;
    if (record) {
        lockvaultd_log(kName, "loadUserSession: Found existing Session with uid:%d",
                       recordUID(record));
        if (dict_get_bool(*record, kQLVUserSessionDisabledKey)) {
            lockvaultd_log(kName, "FAILED to Load usersession with uid %u as it is DISABLED USER",
                           uint32_t(recordUID(record)));
            failure = kLVSessionDisabledOrNoSlot;
            return nullptr;
        }
        made = dict_get_bool(*record, kLVUserSessionFileSystemSetKey);
    } else {
        if ((failure = makeSlot(bubbles)) != 0)
            return nullptr;
        record = newRecord(request, options);
    }
    noteLoginStart(*record);
    const platform::Value* requested = valueOf(request, kQLVUserSessionRequiresPasscodeKey);
    int32_t grace =
        requested && requested->isInteger() ? int32_t(requested->asInt()) : kDefaultGracePeriod;
    failure = made ? loadMadeRecord(record, passcode, passcodeLength, grace)
                   : makeRecord(record, passcode, passcodeLength, grace);
    if (failure != 0)
        return nullptr;
    if (lv_user_session_globals().isStratafs)
        setupStratafsUserVolumeTMP(*record);
    ensureSyncBag(record);
    if (isNew)
        addNewRecord(record);
    return record;
}

} // namespace lockvaultd
