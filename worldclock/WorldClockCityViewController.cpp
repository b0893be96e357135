#include "worldclock/WorldClockCityViewController.h"

#include "worldclock/WUColorWorldClockAdditions.h"

namespace meridians {

void WorldClockCityViewController::viewDidLoad() {
    view()->setBackgroundColor(WUColorWorldClockAdditions::worldClockBackgroundColor());
    title = city_ ? city_->name() : std::string();
}

} // namespace meridians
