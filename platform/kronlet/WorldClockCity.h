#pragma once

#include "platform/kronlet/KTCity.h"

#include <memory>
#include <string>

namespace platform::kronlet {

// One city of the database as the world clock lists it.
class WorldClockCity {
public:
    // Null when the database has no such city.
    static std::shared_ptr<WorldClockCity> initWithKTCityIdentifier(int identifier);

    bool isEqual(const WorldClockCity& other) const { return id_ == other.id_; }
    int ktCityId() const { return id_; }
    const std::string& name() const { return name_; }
    const std::string& unlocalizedCityName() const { return name_; }
    // The zone's name.
    const std::string& timeZone() const { return zone_; }
    // Null for a city without a place.
    const std::shared_ptr<const KTCity>& ktCity() const { return place_; }

private:
    WorldClockCity() = default;

    int id_ = 0;
    std::string name_;
    std::string zone_;
    std::shared_ptr<const KTCity> place_;
};

} // namespace platform::kronlet
