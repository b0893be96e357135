/*
 * Drives the shared minute timer and the day-boundary functions on a manual clock, so every
 * expected instant is exact. Each advance moves the clock in one step and then runs the main
 * queue, where handlers record or count their calls. The timer is a shared instance, so the tests
 * stop the tokens they start.
 */
#include "HourkitFixture.h"
#include "platform/hourkit/TMKClockTimer.h"
#include "platform/hourkit/TMKDate.h"

#include <vector>

using namespace platform;
using namespace platform::hourkit;
using namespace std::chrono_literals;

namespace {

class ClockTimerTest : public HourkitFixture {};

TEST_F(ClockTimerTest, FiresOnMinuteBoundariesAndOnceAfterAJump) {
    setWall(kNoonUTC + 30);
    std::vector<double> minutes;
    auto& timer = TMKClockTimer::sharedInstance();
    const auto token = timer.startMinuteUpdatesWithHandler(
        [&](Date minute) { minutes.push_back(minute.unixSeconds()); }, [] { return "test"; });
    advance(29s);
    EXPECT_TRUE(minutes.empty());
    advance(1s);
    EXPECT_EQ(minutes, std::vector<double>{kNoonUTC + 60});
    advance(10min);
    // The clock goes from 12:01 to 12:11 in one step, so ten boundaries yield a single call
    // carrying the latest minute.
    EXPECT_EQ(minutes, (std::vector<double>{kNoonUTC + 60, kNoonUTC + 660}));
    advance(60s);
    EXPECT_EQ(minutes.back(), kNoonUTC + 720);
    timer.stopMinuteUpdatesForToken(token);
    advance(5min);
    EXPECT_EQ(minutes.size(), 3u);
}

TEST_F(ClockTimerTest, EachTokenStopsAlone) {
    setWall(kNoonUTC);
    int a = 0, b = 0;
    auto& timer = TMKClockTimer::sharedInstance();
    const auto ta = timer.startMinuteUpdatesWithHandler([&](Date) { ++a; }, nullptr);
    const auto tb = timer.startMinuteUpdatesWithHandler([&](Date) { ++b; }, nullptr);
    EXPECT_NE(ta, tb);
    advance(60s);
    timer.stopMinuteUpdatesForToken(ta);
    advance(60s);
    timer.stopMinuteUpdatesForToken(tb);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST_F(ClockTimerTest, UnmodifiedDateAndDayBoundariesFollowTheClockAndTheZone) {
    setWall(kNoonUTC);
    EXPECT_EQ(TMKDate::unmodifiedDate().unixSeconds(), kNoonUTC);
    // Asked in turn, as a minute tick asks: a later day or another zone gives its own bounds.
    const struct {
        const char* zone;
        // The local midnight that opens the day of date. Noon UTC is 17:45 in Kathmandu, hence 17
        // h 45 min back; in the last case 04:00 UTC is still 23:00 on the 14th in New York, a day
        // that began at 05:00 UTC.
        double date, start;
    } cases[] = {
        {"Asia/Kathmandu", kNoonUTC, kNoonUTC - (17 * 3600 + 45 * 60)},
        {"Asia/Kathmandu", kNoonUTC + 86400, kNoonUTC + 86400 - (17 * 3600 + 45 * 60)},
        {"America/New_York", kNoonUTC + 86400, kNoonUTC + 86400 - 7 * 3600},
        {"America/New_York", kNoonUTC - 8 * 3600, kNoonUTC - 7 * 3600 - 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.date - kNoonUTC));
        use(c.zone);
        const Date date = Date::fromUnix(c.date);
        EXPECT_EQ(TMKStartOfDayForDate(date).unixSeconds(), c.start);
        // No clock change falls on these days, so each lasts exactly 86400 seconds.
        EXPECT_EQ(TMKStartOfNextDayForDate(date).unixSeconds(), c.start + 86400);
    }
}

} // namespace
