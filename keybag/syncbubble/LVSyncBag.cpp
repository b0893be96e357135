#include "keybag/syncbubble/LVSyncBag.h"

#include "keybag/creation/LVSessionCreation.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVKeyStoreErrors.h"
#include "keybag/front/LVLog.h"
#include "keybag/front/LVPropertyListFiles.h"
#include "keybag/keystore/JPKClient.h"
#include "platform/foundation/DevicePath.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {

namespace {

constexpr const char* kFile = kLVUserSyncBagFile;

std::string uidKey(int32_t uid) {
    return std::to_string(uid);
}

bool syncBagFileExists() {
    struct stat st {};
    return ::stat(platform::DevicePath(kFile).c_str(), &st) == 0;
}

// The session bag of a uid is the key store's selector -uid.
DKReturn sessionBagHandle(int32_t uid, int32_t* handle) {
    return jpk_get_bag_handle(-uid, handle);
}

// A session bag (a negated uid) leaves the key store with its sync bag through the session
// call; the key store refuses to unload it as a plain handle.
DKReturn unloadBagHandle(int32_t handle) {
    return handle < 0 ? jpk_unload_session_bags(handle) : jpk_unload_bag(handle);
}

bool hasSyncBag(const LVSessionRecord& record) {
    return dict_get_bool(*record, kLVUserSessionHasSyncBagKey);
}

void setHasSyncBag(const LVSessionRecord& record, bool value) {
    (*record)[kLVUserSessionHasSyncBagKey] = value;
}

// The stored bytes for the uid, into an existing or new dictionary.
void storeSyncBag(int32_t uid, const platform::Data& bytes) {
    platform::Dictionary bags;
    if (syncBagFileExists()) {
        lockvaultd_log("createSyncBagForSyncBubble", "Existing SyncBag needs update");
        if (auto loaded = load_binary_dict(kFile))
            bags = std::move(*loaded);
    }
    bags[uidKey(uid)] = bytes;
    if (store_binary_dict(bags, kFile) == 0)
        lockvaultd_log("createSyncBagForSyncBubble", "Saved UserSyncBag");
    else
        lockvaultd_log("createSyncBagForSyncBubble", "Failed to save UserSyncBag");
}

int makeAndSaveSyncBag(int32_t uid, int32_t session, int32_t* syncBag) {
    const char* name = "createSyncBagForSyncBubble";
    DKReturn rc = jpk_create_sync_bag(nullptr, 0, session, syncBag);
    if (rc != 0) {
        lockvaultd_log(name, "failed to create SyncBag for uid %d: with error: 0x%x", uid, rc);
        return convert_keystore_error(rc);
    }
    lockvaultd_log(name, "Saving content in usersyncbag for User %d", uid);
    platform::Data bytes;
    rc = jpk_save_bag(*syncBag, &bytes);
    if (rc != 0) {
        lockvaultd_log(name,
                       "failed to retrive SyncBag content from keybag for uid %d: with error: 0x%x",
                       uid, rc);
        return convert_keystore_error(rc);
    }
    storeSyncBag(uid, bytes);
    return 0;
}

// Deletes the file and the key store's sync bags once no user has one.
void dropLastSyncBag() {
    const char* name = "removeSyncBagForSyncBubble";
    lockvaultd_log(name, "NO SyncBag for any Users, removing file..");
    ::unlink(platform::DevicePath(kFile).c_str());
    lockvaultd_log(name, "Invalidate all SyncBags");
    DKReturn rc = jpk_invalidate_sync_bags();
    if (rc == 0)
        lockvaultd_log(name, "XXXXXXXXXXXXXXXX INVALIDATED ALL SYNCBAGS XXXXXXXXXXXXXXXX");
    else
        lockvaultd_log(name, "Failed to invalidate all syncbags with error:0x%x", rc);
}

// The stored sync bag's removal from the file; true when the reset of the flag should
// follow.
bool removeStoredSyncBag(const LVSessionRecord& record, int32_t uid, int* result) {
    const char* name = "removeSyncBagForSyncBubble";
    if (!syncBagFileExists()) {
        lockvaultd_log(name, "Failed to load userSyncBagDict file");
        return true;
    }
    auto bags = load_binary_dict(kFile);
    if (!bags) {
        lockvaultd_log(name, "Failed to load userSyncBagDict file");
        *result = -1;
        return false;
    }
    if (bags->erase(uidKey(uid)) == 0) {
        lockvaultd_log(name,
                       "No syncbag uidkey for the user:%d in userSyncBagDict, removing hasSyncKey",
                       uid);
        setHasSyncBag(record, false);
        *result = -1;
        return false;
    }
    lockvaultd_log(name, "Removed SyncBag coontent from UserSyncBag for user :%d", uid);
    if (bags->empty()) {
        dropLastSyncBag();
        return true;
    }
    if (store_binary_dict(*bags, kFile) != 0) {
        lockvaultd_log(name, "Failed to save Updated UserSyncBag");
        *result = -1;
        return false;
    }
    lockvaultd_log(name, "Saved UserSyncBag and removal of user:%d syncbag completed", uid);
    return true;
}

// The stored bytes of the uid; none with the flag reset when the file has no entry.
std::optional<platform::Data> storedSyncBag(const LVSessionRecord& record, int32_t uid) {
    const char* name = "load_syncdomain";
    auto bags = load_binary_dict(kFile);
    if (!bags) {
        lockvaultd_log(name, "Failed to load userSyncBagDict file");
        return std::nullopt;
    }
    auto entry = bags->find(uidKey(uid));
    if (entry == bags->end()) {
        lockvaultd_log(name, "No syncbag uidkey for the user:%d in userSyncBagDict", uid);
        setHasSyncBag(record, false);
        return std::nullopt;
    }
    if (!entry->second.isData() || entry->second.asData().empty()) {
        lockvaultd_log(name, "No SyncBagContent in userSyncBagDict for User %d", uid);
        return std::nullopt;
    }
    return entry->second.asData();
}

int attachSyncBag(const LVSessionRecord& record, int32_t uid, int32_t session) {
    const char* name = "load_syncdomain";
    lockvaultd_log(name, "SyncBag not already loaded for the user:%d", uid);
    auto bytes = storedSyncBag(record, uid);
    if (!bytes)
        return -1;
    lockvaultd_log(name, "SyncBagContent is being loaded to keybag %d", session);
    DKReturn rc = jpk_load_sync_bag(bytes->data(), bytes->size(), 0, 0, session);
    if (rc == 0)
        return 0;
    lockvaultd_log(name, "Failed to load SyncBag data with error 0x%x, clearing syncBag for user:%d",
                   rc, uid);
    if (removeSyncBagForSyncBubble(record, uid, false) == 0)
        lockvaultd_log(name, "Cleared SyncBag content for User:%d", uid);
    else
        lockvaultd_log(name, "Failed to clear SyncBag content for User:%d", uid);
    return convert_keystore_error(rc);
}

} // namespace

int createSyncBagForSyncBubble(const LVSessionRecord& record, int32_t uid) {
    const char* name = "createSyncBagForSyncBubble";
    if (hasSyncBag(record)) {
        lockvaultd_log(name, "SyncBag exists, skipping...");
        return -1;
    }
    lockvaultd_log(name, "Creating a new SyncBag for User %d", uid);
    int32_t session = 0;
    DKReturn rc = sessionBagHandle(uid, &session);
    if (rc != 0) {
        lockvaultd_log(name, "Unable to find user session_handle for user %d with error:0x%x", uid,
                       rc);
        return convert_keystore_error(rc);
    }
    int32_t syncBag = 0;
    int result = makeAndSaveSyncBag(uid, session, &syncBag);
    if (syncBag != 0)
        jpk_unload_bag(syncBag);
    if (result != 0)
        return result;
    setHasSyncBag(record, true);
    lockvaultd_log(name, "SyncBag Creation completed");
    return 0;
}

int unloadSyncBagForSyncBubble(const LVSessionRecord& record, int32_t uid) {
    const char* name = "unloadSyncBagForSyncBubble";
    if (!hasSyncBag(record)) {
        lockvaultd_log(name, "Session has no SyncBag (kQLVUserSessionHasSyncBagKey=false), nothing "
                             "to unload");
        return 0;
    }
    lockvaultd_log(name, "Unloading UserKeyBag for User:%d", uid);
    int32_t session = 0;
    DKReturn rc = sessionBagHandle(uid, &session);
    if (rc != 0) {
        lockvaultd_log(name, "no SyncBag found for UID %d with error:0x%x", uid, rc);
        return 0;
    }
    lockvaultd_log(name, "Found loaded SyncBag and unloading the bag");
    rc = unloadBagHandle(session);
    if (rc != 0) {
        lockvaultd_log(name, "failed to unload SyncBag for UID:%d with error:0x%x", uid, rc);
        return convert_keystore_error(rc);
    }
    lockvaultd_log(name, "Unloaded of SyncBag for UID:%d , Successful", uid);
    return 0;
}

int removeSyncBagForSyncBubble(const LVSessionRecord& record, int32_t uid, bool unload) {
    const char* name = "removeSyncBagForSyncBubble";
    int result = 0;
    if (!hasSyncBag(record)) {
        lockvaultd_log(name, "Session has no SyncBag (kQLVUserSessionHasSyncBagKey=false), nothing "
                             "to remove");
    } else {
        if (unload) {
            int rc = unloadSyncBagForSyncBubble(record, uid);
            if (rc == 0)
                lockvaultd_log(name, "Unload of SyncBag successful");
            else
                lockvaultd_log(name, "Unload of SyncBag failed with error:%d", rc);
        }
        if (!removeStoredSyncBag(record, uid, &result))
            return result;
    }
    lockvaultd_log(name, "RESET kQLVUserSessionHasSyncBagKey");
    setHasSyncBag(record, false);
    return 0;
}

void attemptSyncBagRemoval() {
    const char* name = "attemptSyncBagRemoval";
    int32_t uid = findCurrentForegroundID();
    if (uid == kLVLoginWindowUID) {
        lockvaultd_log(name, "NO SYNCBAG TO REMOVE FOR SIGNINPANE");
        return;
    }
    lockvaultd_log(name, "Clearing SyncBag if not needed for current FG ID:%d", uid);
    LVSessionRecord record = findUsersessionByForeground();
    if (!record || record->count(kLVUserSessionSyncBootstrapServicesKey) ||
        !record->count(kLVUserSessionHasSyncBagKey))
        return;
    int rc = removeSyncBagForSyncBubble(record, uid, false);
    if (rc == 0)
        lockvaultd_log(name, "Removed Syncbag for User successfully");
    else
        lockvaultd_log(name, "Failed to remove SyncBag for the user:%d with error:%d", uid, rc);
}

int loadSyncBagForSyncBubble(const LVSessionRecord& record, int32_t uid) {
    const char* name = "load_syncdomain";
    lockvaultd_log(name, "Loading UserKeyBag for the User:%d", uid);
    int rc = loadKeybagForUserSession(record, uid, nullptr, 0, 0, 0);
    if (rc != 0) {
        lockvaultd_log(name, "Failed to load User keybag for user:%d", uid);
        return rc;
    }
    lockvaultd_log(name, "LOAD SyncBag for uid %d", uid);
    int32_t session = 0;
    DKReturn handleRc = sessionBagHandle(uid, &session);
    if (handleRc != 0) {
        if (handleRc != kJPKNotFound)
            lockvaultd_log(name, "error with user session_handle for user %d with error:0x%x", uid,
                           handleRc);
        return convert_keystore_error(handleRc);
    }
    lockvaultd_log(name, "KeyBag for uid %d loaded and ready for syncbag", uid);
    rc = attachSyncBag(record, uid, session);
    if (rc != 0)
        return rc;
    lockvaultd_log(name, "SyncBag loaded and unlocked");
    return 0;
}

} // namespace lockvaultd
