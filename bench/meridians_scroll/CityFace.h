// What the direct side shows of a city: the texts as the model writes them, and its place.
#pragma once

#include "bench/meridians_scroll/PangoText.h"

#include <memory>
#include <optional>
#include <vector>

namespace meridians {
class WorldClockFlatCity;
}

namespace meridians_bench {

struct CityFace {
    std::string name;
    MarkedText time;
    // The list's day line: the day and the difference, the units in small caps.
    MarkedText dayLine;
    // Empty when the Sun does not rise or set that day.
    std::optional<MarkedText> sunrise, sunset;
    unsigned sunScheme = 0; // 0 rises or sets, 1 up all day, 2 down all day
    double latitude = -180, longitude = -180;

    static CityFace of(meridians::WorldClockFlatCity& city);
};

} // namespace meridians_bench
