// usersession.kb and the blob files beside it.
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/front/LVPropertyListFiles.h"
#include "keybag/sessions/LVUserSessionTable.h"

#include <algorithm>

namespace lockvaultd {

namespace {

constexpr const char* kSave = "SaveAllUserSessions";
constexpr const char* kLoad = "LoadAllUserSessions";

platform::Array uidArray(const std::vector<int32_t>& uids) {
    return platform::Array(uids.begin(), uids.end());
}

// Adds the count and blob of a uid list when it has entries; false when it has none.
bool addUIDList(platform::Dictionary& file, const std::optional<std::vector<int32_t>>& list,
                const char* countKey, const char* blobKey) {
    if (!list || list->empty())
        return false;
    auto blob = create_binary_plist_data(platform::Value(uidArray(*list)));
    if (!blob)
        return false;
    file[countKey] = int32_t(list->size());
    file[blobKey] = std::move(*blob);
    return true;
}

void addUIDLists(platform::Dictionary& file, const LVUserSessionGlobals& g) {
    if (addUIDList(file, g.syncBubbleTable, kLVSessionFileSyncEntriesKey,
                   kLVSessionFileSyncBlobKey))
        lockvaultd_log(kSave, "SAVED bubble UID with entries %d", int(g.syncBubbleTable->size()));
    else
        lockvaultd_log(kSave, "NOTHING TO SAVE FOR SYNC BUBBLE UID LIST");
    if (g.lruTable && !g.lruTable->empty())
        lockvaultd_log(kSave, "Setting LRU list array length:%d", int(g.lruTable->size()));
    if (addUIDList(file, g.lruTable, kLVSessionFileLRUEntriesKey, kLVSessionFileLRUBlobKey))
        lockvaultd_log(kSave, "SAVED LRU entries %d", int(g.lruTable->size()));
    else
        lockvaultd_log(kSave, "NOTHING TO SAVE IN LRU UID LIST");
}

std::optional<platform::Dictionary> buildSessionFile(const LVUserSessionGlobals& g) {
    platform::Array records;
    for (const auto& record : g.userSessionTable)
        records.push_back(record ? platform::Value(*record) : platform::Value());
    auto blob = create_binary_plist_data(platform::Value(std::move(records)));
    if (!blob) {
        lockvaultd_log(kSave, "SESSION TABLE TO BLOB FAILED");
        return std::nullopt;
    }
    lockvaultd_log(kSave, "SESSION TABLE TO BLOB");
    platform::Dictionary file;
    file[kLVSessionFileNumEntriesKey] = g.sessionCount();
    file[kLVSessionFileBlobKey] = std::move(*blob);
    file[kLVSessionFilePushwellIDKey] = g.pushwellID;
    if (g.volumeType)
        file[kLVSessionFileVolumeTypeKey] = *g.volumeType;
    if (g.maxUsers != -1) {
        file[kLVSessionFileMaxUserKey] = g.maxUsers;
        file[kLVSessionFileMaxUserSizeKey] = g.eachUserSize;
    }
    if (g.networkBG > 0)
        file[kLVSessionFileNetworkBGKey] = g.networkBG;
    addUIDLists(file, g);
    return file;
}

// The array a blob key holds, decoded; none when absent or not an array.
std::optional<platform::Array> decodeArray(const platform::Dictionary& file, const char* key) {
    const platform::Data* blob = dict_get_data(file, key);
    if (!blob)
        return std::nullopt;
    auto value = convertBinaryToObject(blob->data(), blob->size());
    if (!value || !value->isArray())
        return std::nullopt;
    return std::move(value->asArray());
}

// The records; false when the file holds none to read.
bool loadRecords(const platform::Dictionary& file, bool addPasswdEntries) {
    int32_t count = dict_get_int(file, kLVSessionFileNumEntriesKey);
    if (count <= 0)
        return false;
    auto records = decodeArray(file, kLVSessionFileBlobKey);
    if (!records) {
        lockvaultd_log(kLoad, "could not decode the session table");
        return false;
    }
    auto& g = lv_user_session_globals();
    g.userSessionTable.clear();
    lv_note_foreground_change();
    size_t n = std::min(records->size(), size_t(count));
    for (size_t i = 0; i < n; ++i) {
        const platform::Value& entry = (*records)[i];
        if (!entry.isDictionary())
            continue;
        if (dict_get_int(entry.asDictionary(), kQLVUserSessionIDKey) <= kLVMobileUID)
            continue;
        AddSessionToTable(std::make_shared<platform::Dictionary>(entry.asDictionary()),
                          addPasswdEntries);
    }
    platform::Array loaded;
    for (const auto& record : g.userSessionTable)
        loaded.push_back(platform::Value(*record));
    lockvaultd_log(kLoad, "Reloaded _gUserSessionTable %@", platform::Value(loaded));
    return true;
}

void loadLimits(const platform::Dictionary& file) {
    auto& g = lv_user_session_globals();
    if (file.count(kLVSessionFileMaxUserKey)) {
        g.maxUsers = dict_get_int(file, kLVSessionFileMaxUserKey);
        g.eachUserSize = dict_get_int64(file, kLVSessionFileMaxUserSizeKey);
    } else {
        g.maxUsers = -1;
        g.eachUserSize = 0;
    }
    int32_t network = dict_get_int(file, kLVSessionFileNetworkBGKey);
    g.networkBG = network > 0 ? network : 0;
}

void loadUIDList(const platform::Dictionary& file, const char* countKey, const char* blobKey,
                 const char* invalidText, bool syncBubble) {
    if (!file.count(countKey))
        return;
    int32_t count = dict_get_int(file, countKey);
    if (count <= 0) {
        lockvaultd_log(kLoad, invalidText, count);
        return;
    }
    auto& g = lv_user_session_globals();
    (syncBubble ? g.syncBubbleTable : g.lruTable).emplace();
    auto uids = decodeArray(file, blobKey);
    if (!uids)
        return;
    for (const auto& uid : *uids) {
        if (!uid.isInteger() || uid.asInt() <= kLVMobileUID)
            continue;
        if (syncBubble)
            AppendSyncBubbleSession(int32_t(uid.asInt()));
        else
            AppendLRUSession(int32_t(uid.asInt()));
    }
}

// Before the queues serve (start-up, early boot) the loading thread owns the table.
platform::Array loadedSessionIDs(const LVUserSessionGlobals& g) {
    platform::Array ids;
    for (const auto& record : g.userSessionTable)
        ids.push_back(record ? dict_get_int(*record, kQLVUserSessionIDKey) : -1);
    return ids;
}

void applyVolumeType(const std::string& type) {
    auto& g = lv_user_session_globals();
    g.isStratafs = type == kQLVUserSessionStratafsNativeVolume ||
                   type == kQLVUserSessionStratafsConvertedVolume;
    g.isNative = type == kQLVUserSessionStratafsNativeVolume;
    g.volumeType = g.isStratafs ? type : std::string(kQLVUserSessionLayerfsPlusVolume);
    lockvaultd_log(kLoad, g.isNative ? "VOL:Native" : g.isStratafs ? "VOL:CONV" : "VOL:Layerfs");
}

void keepDirStats(const LVUserSessionVolumeEnvironment& volumes,
                  const platform::Dictionary& record) {
    const std::string* home = dict_get_string(record, kQLVUserSessionHomeDirKey);
    if (!home)
        return;
    lockvaultd_log(kLoad, "Setting StratafsIOC_MAINTAIN_DIR_STATS");
    if (volumes.maintainDirStats(*home) == 0)
        lockvaultd_log(kLoad, "StratafsIOC_MAINTAIN_DIR_STATS set on %s", *home);
    else
        lockvaultd_log(kLoad, "Failed to set StratafsIOC_MAINTAIN_DIR_STATS on %s", *home);
}

void upgradeRecord(const LVUserSessionVolumeEnvironment& volumes, platform::Dictionary& record,
                   const LVUserSessionGlobals& g) {
    if (!record.count(kQLVUserSessionUserVolumeTypeKey))
        record[kQLVUserSessionUserVolumeTypeKey] = *g.volumeType;
    if (g.isNative) {
        if (!record.count(kLVUserSessionNeedsMountKey))
            record[kLVUserSessionNeedsMountKey] =
                dict_get_int(record, kQLVUserSessionIDKey) != kLVLoginWindowUID;
        return;
    }
    keepDirStats(volumes, record);
    if (!record.count(kLVUserSessionNeedsMountKey))
        record[kLVUserSessionNeedsMountKey] = false;
}

// A file from before the volume type existed: decide it now and write it back.
void upgradeVolumeType(const LVUserSessionVolumeEnvironment& volumes) {
    auto& g = lv_user_session_globals();
    if (!volumes.isStratafsDevice()) {
        g.isStratafs = false;
        g.volumeType = kQLVUserSessionLayerfsPlusVolume;
    } else {
        g.isStratafs = true;
        g.volumeType = g.isNative ? kQLVUserSessionStratafsNativeVolume
                                  : kQLVUserSessionStratafsConvertedVolume;
        for (const auto& record : g.userSessionTable) {
            if (!record)
                break;
            upgradeRecord(volumes, *record, g);
        }
    }
    SaveAllUserSessions();
}

} // namespace

bool SaveAllUserSessions() {
    const auto& g = lv_user_session_globals();
    if (g.userSessionTable.empty()) {
        lockvaultd_log(kSave, "No UserSessions");
        lockvaultd_log(kSave, "SaveAllUserSessions failed");
        return false;
    }
    auto file = buildSessionFile(g);
    if (!file) {
        lockvaultd_log(kSave, "SaveAllUserSessions failed");
        return false;
    }
    if (store_binary_dict(*file, kLVUserSessionFile) != 0) {
        lockvaultd_log(kSave, "failed to write diskSaveUserSessions dict");
        return false;
    }
    lockvaultd_log(kSave, "diskSaveUserSessions Success");
    return true;
}

bool LoadAllUserSessions(const LVUserSessionVolumeEnvironment& volumes, bool addPasswdEntries) {
    auto file = load_binary_dict(kLVUserSessionFile);
    if (!file) {
        lockvaultd_log(kLoad, "LoadAllUserSessions: diskLoadUserSessions failed");
        return false;
    }
    auto& g = lv_user_session_globals();
    g.pushwellID = dict_get_int64(*file, kLVSessionFilePushwellIDKey);
    lockvaultd_log(kLoad, "diskLoadUserSessions, PushwellID:, set to %llu",
                   static_cast<unsigned long long>(g.pushwellID));
    bool loaded = loadRecords(*file, addPasswdEntries);
    loadLimits(*file);
    loadUIDList(*file, kLVSessionFileSyncEntriesKey, kLVSessionFileSyncBlobKey,
                "INVSALID NUMSYNC:%d", true);
    loadUIDList(*file, kLVSessionFileLRUEntriesKey, kLVSessionFileLRUBlobKey, "INVSALID numLRU:%d",
                false);
    if (const std::string* type = dict_get_string(*file, kLVSessionFileVolumeTypeKey))
        applyVolumeType(*type);
    else
        upgradeVolumeType(volumes);
    if (!loaded) {
        lockvaultd_log(kLoad, "LoadAllUserSessions: diskLoadUserSessions failed");
        return false;
    }
    lockvaultd_log(kLoad, "Read user sessions in _gUserSessionTable %@",
                   platform::Value(loadedSessionIDs(g)));
    return true;
}

bool enCryptOpaqueStuff(const platform::Data& blob, const std::string& path) {
    platform::Dictionary file;
    file[kLVBlobFileLengthKey] = int32_t(blob.size());
    file[kLVBlobFileBlobKey] = blob;
    return store_binary_dict(file, path) == 0;
}

std::optional<platform::Data> deCryptOpaqueStuff(const std::string& path) {
    auto file = load_binary_dict(path);
    if (!file)
        return std::nullopt;
    const platform::Data* blob = dict_get_data(*file, kLVBlobFileBlobKey);
    if (!blob)
        return std::nullopt;
    return *blob;
}

} // namespace lockvaultd
