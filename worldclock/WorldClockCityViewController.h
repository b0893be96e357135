#pragma once

#include "platform/kronlet/WorldClockCity.h"
#include "platform/ui/WUViewController.h"

#include <memory>

namespace meridians {

// One city's page: until the paged map comes, a black screen that knows its city.
class WorldClockCityViewController : public platform::ui::WUViewController {
public:
    explicit WorldClockCityViewController(std::shared_ptr<platform::kronlet::WorldClockCity> city)
        : city_(std::move(city)) {}
    std::string className() const override { return "WorldClockCityViewController"; }
    void viewDidLoad() override;
    const std::shared_ptr<platform::kronlet::WorldClockCity>& city() const { return city_; }

private:
    std::shared_ptr<platform::kronlet::WorldClockCity> city_;
};

} // namespace meridians
