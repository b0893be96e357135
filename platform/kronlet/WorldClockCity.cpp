#include "platform/kronlet/WorldClockCity.h"

#include "platform/kronlet/KTCityDatabase.h"

namespace platform::kronlet {

std::shared_ptr<WorldClockCity> WorldClockCity::initWithKTCityIdentifier(int identifier) {
    const auto database = KTCityDatabase::current();
    const KTCityDatabaseEntry* entry = database->entryForIdentifier(identifier);
    if (!entry)
        return nullptr;
    std::shared_ptr<WorldClockCity> city(new WorldClockCity);
    city->id_ = entry->identifier;
    city->name_ = entry->name;
    city->zone_ = entry->timeZone;
    if (entry->place)
        city->place_ = std::make_shared<const KTCity>(*entry->place);
    return city;
}

} // namespace platform::kronlet
