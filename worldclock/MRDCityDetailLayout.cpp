#include "worldclock/MRDCityDetailLayout.h"

#include "platform/ui/WUScreen.h"

namespace meridians {

namespace {

constexpr MRDCityDetailLayout kCompact{7,  1,  15, 37,  33,  14.5f, 31.5f, 18, 1,
                                       64, 18, 3,  200, 266, 1,     4,     4};
constexpr MRDCityDetailLayout kLarge{8,     1,     16, 42,  38,  16,   35,   20.5f, 1,
                                     71.5f, 20.5f, 3,  232, 306, 1.5f, 4.5f, 5};

} // namespace

MRDCityDetailLayout MRDCurrentCityDetailLayout() {
    return platform::ui::WUScreen::zuic_deviceVariant() == 0 ? kCompact : kLarge;
}

} // namespace meridians
