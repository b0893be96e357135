#include "platform/kronlet/WorldClockManager.h"

#include "platform/log/Logger.h"

namespace platform::kronlet {

WorldClockManager& WorldClockManager::sharedManager() {
    static auto* manager = new WorldClockManager;
    return *manager;
}

void WorldClockManager::loadCities() {
    static const auto* log = new platform::log::Logger("com.velbin.kronlet", "WorldClockManager");
    const WorldClockPreferences::List list = WorldClockPreferences::read();
    std::vector<std::shared_ptr<WorldClockCity>> cities;
    for (int id : list.identifiers) {
        if (auto city = WorldClockCity::initWithKTCityIdentifier(id))
            cities.push_back(std::move(city));
        else
            log->error("listed city %d is not in the city database; skipped", id);
    }
    std::lock_guard lock(mutex_);
    loaded_ = list;
    cities_ = std::move(cities);
}

std::vector<std::shared_ptr<WorldClockCity>> WorldClockManager::cities() const {
    std::lock_guard lock(mutex_);
    return cities_;
}

bool WorldClockManager::checkIfCitiesModified() const {
    const WorldClockPreferences::List stored = WorldClockPreferences::read();
    std::lock_guard lock(mutex_);
    return !loaded_ || *loaded_ != stored;
}

} // namespace platform::kronlet
