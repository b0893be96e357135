/*
 * Holds the values shown for one city and works out which of them a new date makes stale. The two
 * timeChanged methods and localeChanged build no text: they update the offsets and the reference
 * date and empty the optionals, and the next getter call refills what is missing. The getters
 * return references into those optionals, so a caller must not keep one past the next change call.
 * The formatter and the calendar are also made on demand, and both are set to the city's zone.
 */
#include "worldclock/WorldClockFlatCity.h"

#include "platform/hourkit/TMKDate.h"
#include "platform/hourkit/TMKTextAttributes.h"
#include "platform/hourkit/TMKWorldClockTimeFormatter.h"

namespace meridians {

using namespace platform;
using namespace platform::hourkit;

// The city must not be null. The zone is read through city_, since the parameter has already been
// moved from; this relies on city_ being declared before zone_.
WorldClockFlatCity::WorldClockFlatCity(std::shared_ptr<kronlet::WorldClockCity> city)
    : city_(std::move(city)), zone_(JXTimeZone::timeZoneWithName(city_->timeZone())) {
    if (!zone_) // the database only lists known zones; this keeps a bad entry drawable
        zone_ = JXTimeZone::GMT();
    // Sets the first reference date, which time() hands to the formatter.
    timeChanged();
}

const std::string& WorldClockFlatCity::name() {
    if (!name_)
        name_ = city_->name();
    return *name_;
}

const std::string& WorldClockFlatCity::timeZone() {
    if (!zoneName_)
        zoneName_ = city_->timeZone();
    return *zoneName_;
}

TMKTimeFormatter& WorldClockFlatCity::formatter() {
    if (!formatter_) {
        formatter_ = std::make_shared<TMKTimeFormatter>();
        formatter_->setTimeZone(zone_);
        formatter_->setSuppressesDesignatorWhitespace(true);
        // It shows only the dates it is given, never ticking on its own.
        formatter_->setPaused(true, "AlwaysPaused");
    }
    return *formatter_;
}

// Works in the city's zone, so that timeChanged compares minutes as the city's clock shows them.
JXCalendar& WorldClockFlatCity::calendar() {
    if (!calendar_) {
        calendar_ = JXCalendar::currentCalendar();
        calendar_->setTimeZone(zone_);
    }
    return *calendar_;
}

const ui::JXAttributedString& WorldClockFlatCity::time() {
    if (!time_) {
        TMKTimeFormatter& f = formatter();
        f.setOverrideDate(reference_);
        ui::JXAttributedString text(f.timeAndDesignatorText());
        // The marker is what WorldClockListCell::smallCaps later looks for to pick the font of the
        // designator.
        const ui::JXRange designator = f.designatorRangeInTimeAndDesignatorText();
        if (designator.found()) {
            ui::JXTextAttributes marked;
            marked.markers.insert(TMKTimeDesignatorAttribute);
            text.setAttributes(marked, designator);
        }
        time_ = std::move(text);
    }
    return *time_;
}

const std::string& WorldClockFlatCity::day() {
    if (!day_)
        day_ = TMKWorldClockTimeFormatter::dayForOffset(offset_);
    return *day_;
}

const ui::JXAttributedString& WorldClockFlatCity::difference() {
    if (!difference_)
        difference_ = TMKWorldClockTimeFormatter::differenceForOffset(offset_, true);
    return *difference_;
}

const std::shared_ptr<TMKUIAlmanacTransitInfo>& WorldClockFlatCity::transitInfo() {
    // The outer optional records that the lookup was made, so a null result is kept too and not
    // looked up again until the next reset.
    if (!transitInfo_)
        transitInfo_ =
            TMKUIAlmanacTransitInfo::transitInfoForDate(TMKDate::unmodifiedDate(), city_->ktCity());
    return *transitInfo_;
}

std::pair<double, double> WorldClockFlatCity::worldMapCoordinates() const {
    if (const auto& place = city_->ktCity())
        return {double(place->latitude), double(place->longitude)};
    // No real latitude reaches -180, so this pair can't be mistaken for a place.
    return {-180, -180};
}

unsigned WorldClockFlatCity::sunScheme() {
    const auto& info = transitInfo();
    if (info && (info->rise() || info->set()))
        return 0;
    // Without transit info the result is 2, the same as for a sun that stays down.
    return info && info->constantSun() == TMKUIAlmanacConstantSunUp ? 1 : 2;
}

void WorldClockFlatCity::timeChanged() {
    timeChanged(TMKDate::unmodifiedDate());
}

void WorldClockFlatCity::timeChanged(Date date) {
    // Both offsets are taken at the same date, so daylight saving on either side is counted. A
    // device at GMT-5 and a city at GMT+1 give 3600 - (-18000) = 21600.
    const double offset = double(zone_->secondsFromGMTForDate(date) -
                                 JXTimeZone::systemTimeZone()->secondsFromGMTForDate(date));
    if (offset != offset_) {
        offset_ = offset;
        difference_.reset();
    }
    // Two dates within one minute keep the cached time: after 10:15:20, a call with 10:15:50
    // leaves reference_ at 10:15:20.
    if (!reference_ || calendar().compareDate(date, *reference_, JXCalendarUnitMinute) !=
                           JXComparisonResult::Same) {
        reference_ = date;
        time_.reset();
        transitInfo_.reset();
    }
    // A shifted time exactly at the next midnight still counts as today.
    const Date shifted(date.secondsSinceReference() + offset_);
    int dayOffset = 0;
    if (shifted < TMKStartOfDayForDate(date))
        dayOffset = -1;
    else if (shifted > TMKStartOfNextDayForDate(date))
        dayOffset = 1;
    if (dayOffset != dayOffset_) {
        dayOffset_ = dayOffset;
        day_.reset();
    }
}

void WorldClockFlatCity::localeChanged() {
    calendar_.reset();
    name_.reset();
    time_.reset();
    difference_.reset();
    transitInfo_.reset();
}

} // namespace meridians
