/*
 * Checks computed sunrise and sunset against known day lengths, polar day and night, and the days
 * that border the midnight sun. Rise and set are optional: where both are absent, the constant-sun
 * value tells whether the sun stays up or down. Dates are given as noon UTC, and longitude decides
 * which solar day is meant.
 */
#include "platform/hourkit/TMKUIAlmanacTransitInfo.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::hourkit;

namespace {

constexpr double kMarchEquinoxNoon = 1774008000; // 2026-03-20 12:00 UTC
// 2026-06-21 12:00 UTC.
constexpr double kJuneSolsticeNoon = 1782043200;
// 2026-12-21 12:00 UTC.
constexpr double kDecemberSolsticeNoon = 1797854400;

// Needs both a rise and a set, as it dereferences them unchecked; callers test for them first.
double hoursOfDaylight(const TMKUIAlmanacTransitInfo& info) {
    return (info.set()->unixSeconds() - info.rise()->unixSeconds()) / 3600;
}

TEST(TransitInfoTest, DayLengthsOnTheEquinoxAndSolstice) {
    const struct {
        const char* name;
        // Both hours and tolerance are in hours: 12 with 10.0 / 60 accepts 11:50 to 12:10, and
        // 18.8 with 15.0 / 60 accepts 18:33 to 19:03.
        double noon, latitude, longitude, hours, tolerance;
    } cases[] = {
        {"equinox at the equator", kMarchEquinoxNoon, 0, -41.5, 12, 10.0 / 60},
        {"equinox at 45N", kMarchEquinoxNoon, 45, -41.5, 12, 10.0 / 60},
        {"equinox at 45S", kMarchEquinoxNoon, -45, -41.5, 12, 10.0 / 60},
        {"June solstice at 60N", kJuneSolsticeNoon, 60, 25, 18.8, 15.0 / 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = TMKUIAlmanacTransitInfo::transitInfoForDate(Date::fromUnix(c.noon), c.latitude,
                                                                c.longitude);
        ASSERT_TRUE(info->rise() && info->set());
        EXPECT_NEAR(hoursOfDaylight(*info), c.hours, c.tolerance);
        EXPECT_LT(*info->rise(), *info->set());
        EXPECT_EQ(info->constantSun(), TMKUIAlmanacConstantSunNone);
        // The solar day that holds the date: its noon lies between the two.
        EXPECT_LT(info->rise()->unixSeconds(), c.noon - c.longitude / 360 * 86400);
        // East is positive, so solar noon comes earlier there: 25 degrees east moves it 6000
        // seconds back to 10:20 UTC, and 41.5 west moves it 9960 seconds on to 14:46 UTC.
        EXPECT_GT(info->set()->unixSeconds(), c.noon - c.longitude / 360 * 86400);
    }
}

TEST(TransitInfoTest, PolarDayAndNightHaveNoRiseOrSet) {
    const struct {
        const char* name;
        double noon;
        int constantSun;
    } cases[] = {
        {"June at 78N", kJuneSolsticeNoon, TMKUIAlmanacConstantSunUp},
        {"December at 78N", kDecemberSolsticeNoon, TMKUIAlmanacConstantSunDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = TMKUIAlmanacTransitInfo::transitInfoForDate(Date::fromUnix(c.noon), 78.2, 15.6);
        EXPECT_FALSE(info->rise());
        EXPECT_FALSE(info->set());
        EXPECT_EQ(info->constantSun(), c.constantSun);
    }
    // With a null location there is no result at all, rather than one without rise or set.
    EXPECT_FALSE(
        TMKUIAlmanacTransitInfo::transitInfoForDate(Date::fromUnix(kJuneSolsticeNoon), nullptr));
}

// At 69.65N the midnight sun begins in May and ends in July: the first day has a rise and no
// set, the last a set and no rise, each next to days of constant sun.
TEST(TransitInfoTest, RiseOnlyAndSetOnlyDaysNearThePolarCircle) {
    const double may1 = 1777636800, july10 = 1783684800;
    // Returns the noon of the first day, within 40 from the start, that has exactly one of the two
    // events, a rise if wantRise and otherwise a set.
    const auto scan = [](double from, bool wantRise) -> std::optional<double> {
        for (int d = 0; d < 40; ++d) {
            const double noon = from + d * 86400;
            auto info =
                TMKUIAlmanacTransitInfo::transitInfoForDate(Date::fromUnix(noon), 69.65, 18.96);
            if (bool(info->rise()) != bool(info->set()) && bool(info->rise()) == wantRise)
                return noon;
        }
        return std::nullopt;
    };
    const auto riseOnly = scan(may1, true);
    ASSERT_TRUE(riseOnly);
    // The sun that rose without setting must stay up through the following day.
    EXPECT_EQ(
        TMKUIAlmanacTransitInfo::transitInfoForDate(Date::fromUnix(*riseOnly + 86400), 69.65, 18.96)
            ->constantSun(),
        TMKUIAlmanacConstantSunUp);
    const auto setOnly = scan(july10, false);
    ASSERT_TRUE(setOnly);
    // Here the neighbour is the day before: the sun was up throughout until this first set.
    EXPECT_EQ(
        TMKUIAlmanacTransitInfo::transitInfoForDate(Date::fromUnix(*setOnly - 86400), 69.65, 18.96)
            ->constantSun(),
        TMKUIAlmanacConstantSunUp);
}

} // namespace
