#pragma once

#include "platform/foundation/Date.h"
#include "platform/kronlet/KTCity.h"

#include <memory>
#include <optional>

namespace platform::hourkit {

enum TMKUIAlmanacConstantSun {
    TMKUIAlmanacConstantSunNone = 0, // it rises or sets that day
    TMKUIAlmanacConstantSunDown = 1, // polar night
    TMKUIAlmanacConstantSunUp = 2,   // polar day
};

// When the sun rises and sets at a place on the solar day (from one lowest point of the sun
// to the next) that holds the date: the sunrise equation, with the upper limb at the horizon
// and refraction (-0.833°), each event with the declination of its own moment, so near the
// polar circles a day can have a rise and no set, or a set and no rise.
class TMKUIAlmanacTransitInfo {
public:
    // Null for a city without a place.
    static std::shared_ptr<TMKUIAlmanacTransitInfo>
    transitInfoForDate(Date date, const std::shared_ptr<const platform::kronlet::KTCity>& city);
    static std::shared_ptr<TMKUIAlmanacTransitInfo> transitInfoForDate(Date date, double latitude,
                                                                       double longitude);

    const std::optional<Date>& rise() const { return rise_; }
    const std::optional<Date>& set() const { return set_; }
    int constantSun() const { return constantSun_; }

private:
    std::optional<Date> rise_;
    std::optional<Date> set_;
    int constantSun_ = TMKUIAlmanacConstantSunNone;
};

} // namespace platform::hourkit
