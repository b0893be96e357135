#include "keybag/lockout/LVLockoutJournal.h"

#include "keybag/front/LVLog.h"
#include "platform/foundation/PropertyList.h"

#include <map>

namespace lockvaultd {

std::shared_ptr<LVLockoutJournal> LVLockoutJournal::forPath(const std::string& path) {
    static std::mutex registryMutex;
    static auto* registry = new std::map<std::string, std::weak_ptr<LVLockoutJournal>>();
    std::lock_guard lock(registryMutex);
    auto& slot = (*registry)[path];
    if (auto journal = slot.lock())
        return journal;
    auto journal = std::make_shared<LVLockoutJournal>(path);
    slot = journal;
    return journal;
}

LVLockoutJournal::LVLockoutJournal(std::string path) : path_(std::move(path)) {}

void LVLockoutJournal::loadLocked() {
    loaded_ = true;
    cache_.clear();
    auto value = platform::readPropertyListFile(path_);
    if (value && value->isDictionary())
        cache_ = value->asDictionary();
}

void LVLockoutJournal::reload() {
    std::lock_guard lock(mutex_);
    loadLocked();
}

platform::Dictionary LVLockoutJournal::entry(const std::string& uid) {
    std::lock_guard lock(mutex_);
    if (!loaded_)
        loadLocked();
    auto it = cache_.find(uid);
    if (it == cache_.end() || !it->second.isDictionary())
        return {};
    return it->second.asDictionary();
}

bool LVLockoutJournal::setValue(const std::string& uid, const char* key,
                                const std::optional<platform::Value>& value) {
    std::lock_guard lock(mutex_);
    if (!loaded_)
        loadLocked();
    auto it = cache_.find(uid);
    platform::Dictionary entry = it != cache_.end() && it->second.isDictionary()
                                     ? it->second.asDictionary()
                                     : platform::Dictionary();
    if (value)
        entry[key] = *value;
    else
        entry.erase(key);
    cache_[uid] = std::move(entry);
    // The atomic write syncs the file and its directory before it returns.
    auto written =
        platform::writePropertyListFile(path_, cache_, platform::PropertyListFormat::Xml, 0600);
    if (written)
        return true;
    lockvaultd_log("_setLockStateValue:forKey:", "failed to write %s: %s", path_.c_str(),
                   written.error().description().c_str());
    return false;
}

} // namespace lockvaultd
