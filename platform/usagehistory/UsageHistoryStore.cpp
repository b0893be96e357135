#include "platform/usagehistory/UsageHistoryStore.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/RecordFile.h"
#include "platform/log/SystemLog.h"

#include <syslog.h>

namespace platform::usagehistory {

namespace {

RecordFile store() {
    std::string path = DevicePath(kUsageHistoryStorePath);
    return RecordFile(path, path + ".lock");
}

} // namespace

bool UsageHistoryStore::recordUse(const std::string& bundleId, Date date) {
    return store().update([&](Value& list) {
        if (!list.isArray())
            list = Array{};
        Array& entries = list.asArray();
        entries.push_back(Dictionary{{"Value", bundleId}, {"Date", date}});
        if (entries.size() > kUsageHistoryStoreLimit)
            entries.erase(entries.begin(),
                          entries.begin() + long(entries.size() - kUsageHistoryStoreLimit));
        return true;
    });
}

std::vector<UsageEntry> UsageHistoryStore::entries() {
    std::vector<UsageEntry> out;
    Value list = store().read();
    if (!list.isArray())
        return out;
    size_t index = 0;
    for (const Value& entry : list.asArray()) {
        const Value* value = entry.isDictionary() ? entry.find("Value") : nullptr;
        const Value* date = entry.isDictionary() ? entry.find("Date") : nullptr;
        if (value && value->isString() && date && date->isDate())
            out.push_back({*value, date->asDate()});
        else
            log::syslogLine(LOG_WARNING, "usage history: entry " + std::to_string(index) +
                                             " is not a (bundle identifier, date) pair; skipped");
        ++index;
    }
    return out;
}

} // namespace platform::usagehistory
