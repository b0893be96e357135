#include "keybag/sessions/LVPasswdTable.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/sessions/LVUserSessionKeys.h"
#include "keybag/sessions/LVUserSessionTable.h"

#include <functional>
#include <vector>

namespace lockvaultd {

namespace {

// Made on first use; only the lookup queue touches it.
std::vector<LVPasswdEntry>& passwdTable() {
    static auto* table = new std::vector<LVPasswdEntry>();
    return *table;
}

// Runs on the lookup queue and waits for it: callers are never on it.
void syncOnLookupQueue(const std::function<void()>& work) {
    lv_queues().lookup->sync(work);
}

void assertOnLookupQueue() {
    platform::dispatch::assertOnQueue(lv_queues().lookup);
}

void copyKey(platform::Dictionary& entry, const platform::Dictionary& record, const char* key) {
    auto it = record.find(key);
    if (it != record.end())
        entry[key] = it->second;
}

} // namespace

LVPasswdEntry create_passwd_entry(const std::shared_ptr<platform::Dictionary>& record) {
    if (!record)
        return nullptr;
    if (!dict_get_string(*record, kQLVUserSessionLibqweryHomeDirKey)) {
        int32_t uid = dict_get_int(*record, kQLVUserSessionIDKey);
        (*record)[kQLVUserSessionLibqweryHomeDirKey] = "/var/" + shortNameForUID(uid);
    }
    auto entry = std::make_shared<platform::Dictionary>();
    copyKey(*entry, *record, kQLVUserSessionIDKey);
    copyKey(*entry, *record, kQLVUserSessionGroupIDKey);
    copyKey(*entry, *record, kQLVUserSessionLibqweryHomeDirKey);
    copyKey(*entry, *record, kQLVUserSessionShortNameKey);
    return entry;
}

void add_passwd_entry(LVPasswdEntry entry) {
    if (!entry)
        return;
    syncOnLookupQueue([&entry] { passwdTable().push_back(std::move(entry)); });
}

void removepasswd_entry(int32_t uid) {
    syncOnLookupQueue([uid] {
        auto& table = passwdTable();
        for (size_t i = 0; i < table.size(); ++i) {
            if (!table[i]) {
                lockvaultd_log("removepasswd_entry", "got NULL dictionary");
                continue;
            }
            auto it = table[i]->find(kQLVUserSessionIDKey);
            if (it == table[i]->end() || !it->second.isInteger()) {
                lockvaultd_log("removepasswd_entry", "Found problem with conversion with index %d",
                               int(i));
                continue;
            }
            if (int32_t(it->second.asInt()) == uid) {
                table.erase(table.begin() + long(i));
                return;
            }
        }
    });
}

LVPasswdEntry lookup_passwdentry_byUID(int32_t uid) {
    assertOnLookupQueue();
    for (const auto& entry : passwdTable()) {
        auto it = entry->find(kQLVUserSessionIDKey);
        if (it != entry->end() && it->second.isInteger() && int32_t(it->second.asInt()) == uid)
            return entry;
    }
    return nullptr;
}

LVPasswdEntry lookup_passwdentry_byName(const std::string& shortName) {
    assertOnLookupQueue();
    for (const auto& entry : passwdTable()) {
        const std::string* name = dict_get_string(*entry, kQLVUserSessionShortNameKey);
        if (name && *name == shortName)
            return entry;
    }
    return nullptr;
}

platform::Array passwd_table_short_names() {
    assertOnLookupQueue();
    platform::Array names;
    for (const auto& entry : passwdTable()) {
        if (const std::string* name = dict_get_string(*entry, kQLVUserSessionShortNameKey))
            names.push_back(*name);
    }
    return names;
}

void lv_reset_passwd_table() {
    syncOnLookupQueue([] { passwdTable().clear(); });
}

} // namespace lockvaultd
