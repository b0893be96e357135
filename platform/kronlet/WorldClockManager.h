#pragma once

#include "platform/kronlet/WorldClockCity.h"
#include "platform/kronlet/WorldClockPreferences.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::kronlet {

// The wearer's cities as this process last loaded them from the preference domain.
class WorldClockManager {
public:
    static WorldClockManager& sharedManager();

    // Re-reads the list; ids the database does not know are skipped with a log line.
    void loadCities();
    // In the wearer's order, a city listed twice twice; empty before the first load.
    std::vector<std::shared_ptr<WorldClockCity>> cities() const;
    // True when the stored list changed since it was last loaded (or was never loaded).
    bool checkIfCitiesModified() const;

private:
    WorldClockManager() = default;

    mutable std::mutex mutex_;
    std::optional<WorldClockPreferences::List> loaded_;
    std::vector<std::shared_ptr<WorldClockCity>> cities_;
};

} // namespace platform::kronlet
