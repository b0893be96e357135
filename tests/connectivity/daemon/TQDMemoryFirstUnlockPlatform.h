#pragma once

#include "connectivity/daemon/TQDFirstUnlockManager.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace connectivitytest {

// Defaults in memory and a keybag the test sets, for the first-unlock manager in-process.
struct MemoryFirstUnlockPlatform {
    std::map<std::string, platform::Value> defaults;
    int32_t unlockedSinceBoot = 0;
    std::function<void()> firstUnlock; // what the manager runs at the first unlock

    connectivity::TQDFirstUnlockManager::Platform platform() {
        connectivity::TQDFirstUnlockManager::Platform p;
        p.read = [this](const std::string& key) {
            auto found = defaults.find(key);
            return found == defaults.end() ? platform::Value() : found->second;
        };
        p.write = [this](const std::string& key, const platform::Value& value) {
            if (value.isNull())
                defaults.erase(key);
            else
                defaults[key] = value;
        };
        p.unlockedSinceBoot = [this] { return unlockedSinceBoot; };
        p.watchFirstUnlock = [this](std::function<void()> handler) { firstUnlock = std::move(handler); };
        return p;
    }
};

} // namespace connectivitytest
