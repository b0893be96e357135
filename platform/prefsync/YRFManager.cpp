#include "platform/prefsync/YRFManager.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"

#include <filesystem>
#include <mutex>

namespace platform::prefsync {

namespace {

std::mutex gRecordMutex;

Array readRecords(const std::string& path) {
    auto bytes = readFile(path, 16u << 20);
    if (!bytes)
        return {};
    auto value = readPropertyList(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    return value && value->isArray() ? value->asArray() : Array{};
}

void record(const char* kind, const std::string& domain, const std::set<std::string>& keys) {
    Dictionary values;
    for (const auto& key : keys)
        if (auto value = prefs::copyAppValue(key, domain); !value.isNull())
            values[key] = value;
    std::lock_guard lock(gRecordMutex);
    const std::string path = DevicePath(kRecordedSyncsPath);
    Array records = readRecords(path);
    records.push_back(Dictionary{{"Kind", kind}, {"Domain", domain}, {"Values", values}});
    if (records.size() > kMaxRecordedSyncs)
        records.erase(records.begin(), records.end() - kMaxRecordedSyncs);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (auto data = writeBinaryPropertyList(records); data.ok())
        (void)writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data->data()),
                                                         data->size()));
}

} // namespace

void YRFManager::synchronizeMirlDomain(const std::string& domain, const std::set<std::string>& keys) {
    record(kSyncKindMirl, domain, keys);
}

void YRFManager::synchronizeUserDefaultsDomain(const std::string& domain,
                                               const std::set<std::string>& keys) {
    record(kSyncKindUserDefaults, domain, keys);
}

Array copyRecordedSyncs() {
    std::lock_guard lock(gRecordMutex);
    return readRecords(DevicePath(kRecordedSyncsPath));
}

} // namespace platform::prefsync
