#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/foundation/JXTimeZone.h"
#include "platform/hourkit/TMKTimeFormatter.h"
#include "platform/hourkit/TMKUIAlmanacTransitInfo.h"
#include "platform/kronlet/WorldClockCity.h"
#include "platform/ui/JXAttributedString.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace meridians {

// What the screens draw of one city, made on first read and kept until the minute, the
// offset, the day or the locale makes it stale. Main thread only.
class WorldClockFlatCity {
public:
    explicit WorldClockFlatCity(std::shared_ptr<platform::kronlet::WorldClockCity> city);
    WorldClockFlatCity(const WorldClockFlatCity&) = delete;
    WorldClockFlatCity& operator=(const WorldClockFlatCity&) = delete;

    const std::shared_ptr<platform::kronlet::WorldClockCity>& city() const { return city_; }
    const std::string& name();
    const std::string& timeZone();
    platform::hourkit::TMKTimeFormatter& formatter();
    platform::JXCalendar& calendar();
    const platform::ui::JXAttributedString& time();
    const std::string& day();
    const platform::ui::JXAttributedString& difference();
    const std::shared_ptr<platform::hourkit::TMKUIAlmanacTransitInfo>& transitInfo();
    // Latitude then longitude; (-180, -180) for a city without a place.
    std::pair<double, double> worldMapCoordinates() const;
    // 0 the sun rises or sets today, 1 it stays up, 2 it stays down.
    unsigned sunScheme();

    void timeChanged();
    void timeChanged(platform::Date date);
    void localeChanged();

    // Seconds the city's clock is ahead of the device's, and its day against the device's.
    double offset() const { return offset_; }
    int dayOffset() const { return dayOffset_; }
    const std::optional<platform::Date>& referenceDate() const { return reference_; }

private:
    std::shared_ptr<platform::kronlet::WorldClockCity> city_;
    std::shared_ptr<const platform::JXTimeZone> zone_;
    std::optional<std::string> zoneName_;
    std::optional<platform::Date> reference_;
    double offset_ = 0;
    int dayOffset_ = 0;
    std::shared_ptr<platform::hourkit::TMKTimeFormatter> formatter_;
    std::shared_ptr<platform::JXCalendar> calendar_;
    std::optional<std::string> name_;
    std::optional<platform::ui::JXAttributedString> time_;
    std::optional<std::string> day_;
    std::optional<platform::ui::JXAttributedString> difference_;
    std::optional<std::shared_ptr<platform::hourkit::TMKUIAlmanacTransitInfo>> transitInfo_;
};

} // namespace meridians
