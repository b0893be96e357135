#include "keybag/sessions/LVUserSessionTable.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/sessions/LVPasswdTable.h"

#include <algorithm>
#include <atomic>

namespace lockvaultd {

namespace {

LVUserSessionGlobals& globals() {
    static auto* state = new LVUserSessionGlobals();
    return *state;
}

template <class Matches> LVSessionRecord findFirst(const char* name, Matches matches) {
    const auto& table = globals().userSessionTable;
    for (size_t i = 0; i < table.size(); ++i) {
        const LVSessionRecord& record = table[i];
        if (!record) {
            lockvaultd_log(name, "got NULL dictionary");
            continue;
        }
        if (matches(*record, int(i)))
            return record;
    }
    return nullptr;
}

// The record's number under key; logs and answers false when it has none.
bool recordInt(const platform::Dictionary& record, const char* key, int index, const char* name,
               int32_t* out) {
    auto it = record.find(key);
    if (it == record.end() || !it->second.isInteger()) {
        lockvaultd_log(name, "Found problem with conversion with index %d", index);
        return false;
    }
    *out = int32_t(it->second.asInt());
    return true;
}

bool recordString(const platform::Dictionary& record, const char* key, int index, const char* name,
                  const std::string& wanted) {
    const std::string* value = dict_get_string(record, key);
    if (!value) {
        lockvaultd_log(name, "Found problem with conversion with index %d", index);
        return false;
    }
    return *value == wanted;
}

void appendUnique(std::optional<std::vector<int32_t>>& list, int32_t uid) {
    if (!list)
        list.emplace();
    list->erase(std::remove(list->begin(), list->end(), uid), list->end());
    list->push_back(uid);
}

void removeAll(std::optional<std::vector<int32_t>>& list, int32_t uid) {
    if (list)
        list->erase(std::remove(list->begin(), list->end(), uid), list->end());
}

// Integers of either signedness stand for int and long values.
bool hasType(const platform::Value& value, platform::Value::Type type) {
    using Type = platform::Value::Type;
    if (type == Type::Int || type == Type::UInt)
        return value.isInteger();
    return value.type() == type;
}

// The foreground record's uid, for readers on other queues: the session queue writes it
// whenever the table or its foreground flags change, so they never walk the table.
std::atomic<int32_t>& foregroundUID() {
    static std::atomic<int32_t> uid{-1};
    return uid;
}

int32_t foregroundFromTable() {
    LVSessionRecord record = findUsersessionByForeground();
    return record ? dict_get_int(*record, kQLVUserSessionIDKey) : -1;
}

// The table's own thread: the user-session queue, or the start-up before it exists.
bool ownsSessionTable() {
    const auto& queue = lv_queues().userSession;
    return !queue || queue->isCurrent();
}

} // namespace

LVUserSessionGlobals& lv_user_session_globals() {
    return globals();
}

void lv_reset_user_session_globals() {
    globals() = LVUserSessionGlobals();
    foregroundUID().store(-1);
}

void lv_note_foreground_change() {
    foregroundUID().store(foregroundFromTable());
}

LVSessionRecord findUsersessionByUID(int32_t uid) {
    return findFirst("findUsersessionByUID", [uid](const platform::Dictionary& r, int i) {
        int32_t value = 0;
        return recordInt(r, kQLVUserSessionIDKey, i, "findUsersessionByUID", &value) &&
               value == uid;
    });
}

LVSessionRecord findUsersessionByUUID(const std::string& uuid) {
    return findFirst("findUsersessionByUUID", [&uuid](const platform::Dictionary& r, int i) {
        return recordString(r, kQLVUserSessionUUIDKey, i, "findUsersessionByUUID", uuid);
    });
}

LVSessionRecord findUsersessionByName(const std::string& name) {
    return findFirst("findUsersessionByName", [&name](const platform::Dictionary& r, int i) {
        return recordString(r, kQLVUserSessionNameKey, i, "findUsersessionByName", name);
    });
}

LVSessionRecord findUsersessionByForeground() {
    return findFirst("findUsersessionByForeground", [](const platform::Dictionary& r, int) {
        return dict_get_bool(r, kQLVUserSessionForegroundKey);
    });
}

int32_t findCurrentForegroundID() {
    if (!ownsSessionTable())
        return foregroundUID().load();
    int32_t uid = foregroundFromTable();
    foregroundUID().store(uid);
    return uid;
}

LVSessionRecord copyUserSessionWithOptions(const platform::Dictionary& request) {
    const char* name = "_copyUserSessionWithOptions";
    if (request.count(kQLVUserSessionIDKey)) {
        const platform::Value& uid = request.at(kQLVUserSessionIDKey);
        if (!uid.isInteger()) {
            lockvaultd_log(name, "Error: USESSION_SET_UID was set but no UserSessionID was given!");
            return nullptr;
        }
        return findUsersessionByUID(int32_t(uid.asInt()));
    }
    if (request.count(kQLVUserSessionUUIDKey)) {
        const std::string* uuid = dict_get_string(request, kQLVUserSessionUUIDKey);
        if (!uuid) {
            lockvaultd_log(name,
                           "Error: USESESSION_SET_UUID was set but no UserSessionUUID was given!");
            return nullptr;
        }
        return findUsersessionByUUID(*uuid);
    }
    if (request.count(kQLVUserSessionNameKey)) {
        const std::string* sessionName = dict_get_string(request, kQLVUserSessionNameKey);
        if (!sessionName) {
            lockvaultd_log(name,
                           "Error: USESSION_SET_NAME was set but no UserSessionName was given!");
            return nullptr;
        }
        return findUsersessionByName(*sessionName);
    }
    return nullptr;
}

std::optional<platform::Array> findAllUserSessionIDsOnQueue() {
    platform::dispatch::assertOnQueue(lv_queues().userSession);
    const auto& table = globals().userSessionTable;
    if (table.empty()) {
        lockvaultd_log("findAllUserSessionIDs",
                       "Did not find any session in handle_UserSessionListIDs");
        return std::nullopt;
    }
    platform::Array ids;
    for (const auto& record : table)
        ids.push_back(record ? dict_get_int(*record, kQLVUserSessionIDKey) : -1);
    return ids;
}

std::optional<platform::Array> findAllUserSessionIDs() {
    std::optional<platform::Array> ids;
    lv_queues().userSession->sync([&ids] { ids = findAllUserSessionIDsOnQueue(); });
    return ids;
}

std::optional<std::string> shortNameForUser(const platform::Dictionary& request) {
    LVSessionRecord record = copyUserSessionWithOptions(request);
    const std::string* shortName =
        record ? dict_get_string(*record, kQLVUserSessionShortNameKey) : nullptr;
    if (!shortName) {
        lockvaultd_log("shortNameForUser", "Could not find session dictionary for user");
        return std::nullopt;
    }
    return *shortName;
}

std::string shortNameForUID(int32_t uid) {
    return "euser" + std::to_string(uid > kLVMobileUID ? uid - kLVMobileUID : uid);
}

void AddSessionToTable(LVSessionRecord record, bool addPasswdEntry) {
    if (!record)
        return;
    globals().userSessionTable.push_back(record);
    lv_note_foreground_change();
    if (addPasswdEntry)
        add_passwd_entry(create_passwd_entry(record));
}

void AppendLRUSession(int32_t uid) {
    appendUnique(globals().lruTable, uid);
}

void RemoveLRUSession(int32_t uid) {
    removeAll(globals().lruTable, uid);
}

void AppendSyncBubbleSession(int32_t uid) {
    auto& list = globals().syncBubbleTable;
    appendUnique(list, uid);
    platform::Array uids(list->begin(), list->end());
    lockvaultd_log("AppendSyncBubbleSession", "ADDING UID:%d to BUBBLE TABLE: table %@", uid,
                   platform::Value(uids));
}

void RemoveSyncBubbleSession(int32_t uid) {
    lockvaultd_log("RemoveSyncBubbleSession", "REMOVING UID:%d to BUBBLE TABLE", uid);
    removeAll(globals().syncBubbleTable, uid);
}

void clearSessionSyncState(const LVSessionRecord& given, int32_t uid) {
    LVSessionRecord record = given ? given : findUsersessionByUID(uid);
    if (!record)
        return;
    record->erase(kLVUserSessionSyncBootstrapServicesKey);
    record->erase(kLVUserSessionSyncTasksKey);
    if (record->count(kQLVUserSessionDirtyKey))
        (*record)[kQLVUserSessionDirtyKey] = false;
    RemoveSyncBubbleSession(dict_get_int(*record, kQLVUserSessionIDKey));
}

bool setUserSessionAttributeOfType(platform::Dictionary& target, const platform::Dictionary& source,
                                   const std::string& key, platform::Value::Type type) {
    const char* name = "_setUserSessionAttributeOfType";
    auto it = source.find(key);
    if (it == source.end()) {
        lockvaultd_log(name,
                       "Error: _setAttributeOfType expected key %@ to be present in the source "
                       "dictionary",
                       key);
        return false;
    }
    if (!hasType(it->second, type)) {
        lockvaultd_log(name, "Error: _setAttributeOfType expected %@ to be of type %lu (was %lu)",
                       key, static_cast<unsigned long>(type),
                       static_cast<unsigned long>(it->second.type()));
        return false;
    }
    target[key] = it->second;
    return true;
}

} // namespace lockvaultd
