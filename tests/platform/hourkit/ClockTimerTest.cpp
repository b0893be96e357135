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

TEST_F(ClockTimerTest, UnmodifiedDateAndDayBoundariesFollowTheClock) {
    use("Asia/Kathmandu");
    setWall(kNoonUTC); // 17:45 there
    EXPECT_EQ(TMKDate::unmodifiedDate().unixSeconds(), kNoonUTC);
    const double midnight = kNoonUTC - (17 * 3600 + 45 * 60);
    EXPECT_EQ(TMKStartOfDayForDate(TMKDate::unmodifiedDate()).unixSeconds(), midnight);
    EXPECT_EQ(TMKStartOfNextDayForDate(TMKDate::unmodifiedDate()).unixSeconds(), midnight + 86400);
}

} // namespace
