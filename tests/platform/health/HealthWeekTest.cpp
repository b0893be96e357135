/*
 * Checks where a fitness week starts and what the weekly summary holds for it. The fixture sets
 * the zone, the device root and the clock, and hands its store to the shared application. weekOf()
 * turns the model's callback into a plain return value by waiting for it. A test that needs fresh
 * data sets a new device root first, then replaces store_, which weekOf() reads on each call.
 */
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/health/HealthFixture.h"
#include "platform/health/VGUIModel.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/health/VTFitnessWeek.h"
#include "platform/health/VTWeeklySummaryInfo.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using Date = VTActivitySummary::Date;
const Date kTuesday = Date(std::chrono::seconds(1'803'981'600)); // 2027-03-02 10:00 UTC
const Date kMondayMidnight = Date(std::chrono::seconds(1'803'859'200));

class HealthWeekTest : public ::testing::Test {
protected:
    HealthWeekTest() {
        setenv("TZ", "UTC", 1);
        tzset();
        EXPECT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
        clock_->setWallNow(kTuesday);
        VGUISharedApplication().setHealthStore(store_);
    }
    ~HealthWeekTest() override {
        // The shared application outlives the fixture, so the store is taken out again and the
        // next test does not find it there.
        VGUISharedApplication().setHealthStore(nullptr);
        unsetenv("TZ");
        tzset();
    }

    // The handler writes to locals of this function, so it must not return before the signal. The
    // result is stored before signalling, which makes it complete once wait() returns.
    platform::Dictionary weekOf(Date date) {
        VGUIModel model(store_);
        platform::Dictionary got;
        platform::dispatch::Semaphore done;
        model.weeklySummaryInfoForDate(date, [&](const platform::Dictionary& info) {
            got = info;
            done.signal();
        });
        done.wait();
        return got;
    }

    testsupport::TempDir dir_{"health-week"};
    std::string root_ = dir_.file("root");
    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
    std::shared_ptr<VTHealthStore> store_ = std::make_shared<VTHealthStore>();
};

TEST_F(HealthWeekTest, TheFitnessWeekStartsOnItsFirstWeekday) {
    // Weekdays count from 1 for Sunday, so the default of 2 is Monday.
    EXPECT_EQ(VTFirstDayOfWeekForWeeklyGoalCalculations(), 2);
    EXPECT_EQ(vt_startOfFitnessWeekBeforeDate(kTuesday), kMondayMidnight);
    // A week includes its first instant: Monday midnight belongs to the week it opens, not to the
    // one before.
    EXPECT_EQ(vt_startOfFitnessWeekBeforeDate(kMondayMidnight), kMondayMidnight);
    // The time of day is dropped: Tuesday 10:00 plus one day gives Wednesday 00:00, 48 hours after
    // Monday midnight.
    EXPECT_EQ(vt_startOfDateByAddingDays(1, kTuesday), kMondayMidnight + std::chrono::hours(48));
    // Weekdays end at 7, so 8 is refused.
    EXPECT_FALSE(VTSetFirstDayOfWeekForWeeklyGoalCalculations(8));
    ASSERT_TRUE(VTSetFirstDayOfWeekForWeeklyGoalCalculations(1)); // Sunday
    // With Sunday first, Tuesday's week reaches back to 28 February. With Tuesday first, it starts
    // on that same day at midnight.
    EXPECT_EQ(vt_startOfFitnessWeekBeforeDate(kTuesday), kMondayMidnight - std::chrono::hours(24));
    ASSERT_TRUE(VTSetFirstDayOfWeekForWeeklyGoalCalculations(3)); // Tuesday
    EXPECT_EQ(vt_startOfFitnessWeekBeforeDate(kTuesday), kMondayMidnight + std::chrono::hours(24));
}

// The expected totals for one fixture. An active day has 450 kcal and 9000 steps, so three make
// 1350 and 27000, and seven make 3150 and 63000.
struct WeekCase {
    const char* fixture;
    int64_t achieved;
    double energy;
    int64_t steps;
};

TEST_F(HealthWeekTest, WeeksOfNoneThreeAndSevenActiveDaysFillTheTenKeys) {
    const WeekCase cases[] = {
        {"week-0", 0, 0, 0},
        {"week-3", 3, 1350, 27000},
        {"week-7", 7, 3150, 63000},
    };
    for (const WeekCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Each case gets a root of its own, or the days of one fixture would add to the totals of
        // the next.
        ASSERT_TRUE(platform::createFreshDeviceRoot(dir_.file(c.fixture)).ok());
        platform::setDeviceRoot(dir_.file(c.fixture));
        store_ = std::make_shared<VTHealthStore>();
        VGUISharedApplication().setHealthStore(store_);
        ASSERT_TRUE(HealthFixture::load(*store_, c.fixture, kTuesday));
        platform::Dictionary info = weekOf(kTuesday);
        // All ten keys must be there even for the week without activity, so a reader need not tell
        // an empty week from an absent value.
        for (const char* key :
             {kVTWeeklySummaryInfoMostRecentGoalKey, kVTWeeklySummaryInfoGoalAchievedCountKey,
              kVTWeeklySummaryInfoDailyTotalsKey, kVTWeeklySummaryInfoTotalEnergyBurnKey,
              kVTWeeklySummaryInfoTotalStepsKey, kVTWeeklySummaryInfoWheelchairUseKey,
              kVTWeeklySummaryInfoTotalPushCountKey, kVTWeeklySummaryInfoTotalDistanceKey,
              kVTWeeklySummaryInfoFlightsClimbedKey, kVTWeeklySummaryInfoTotalBriskMinutesKey})
            EXPECT_TRUE(info.count(key)) << key;
        EXPECT_EQ(info[kVTWeeklySummaryInfoMostRecentGoalKey].asDouble(), 400);
        EXPECT_EQ(info[kVTWeeklySummaryInfoGoalAchievedCountKey].asInt(), c.achieved);
        EXPECT_EQ(info[kVTWeeklySummaryInfoTotalEnergyBurnKey].asDouble(), c.energy);
        EXPECT_EQ(info[kVTWeeklySummaryInfoTotalStepsKey].asInt(), c.steps);
        const platform::Array& totals = info[kVTWeeklySummaryInfoDailyTotalsKey].asArray();
        ASSERT_EQ(totals.size(), 7u);
        // The active days come first in the week, and 450 is above the goal of 400, so the
        // achieved count is also the number of leading days with energy. The seven-day case has
        // days after the clock's Tuesday, and they count too.
        for (int64_t day = 0; day < 7; ++day)
            EXPECT_EQ(totals[size_t(day)].asDouble(), day < c.achieved ? 450 : 0) << day;
        EXPECT_EQ(info[kVTWeeklySummaryInfoWheelchairUseKey].asInt(), 0);
    }
}

TEST_F(HealthWeekTest, AWheelchairUsersWeekSaysSoAndCountsPushes) {
    ASSERT_TRUE(HealthFixture::load(*store_, "wheelchair-user", kTuesday));
    platform::Dictionary info = weekOf(kTuesday);
    // The walking fixtures give 0 for this key, a wheelchair user's gives 2. Pushes are then
    // counted and steps stay at 0.
    EXPECT_EQ(info[kVTWeeklySummaryInfoWheelchairUseKey].asInt(), 2);
    EXPECT_EQ(info[kVTWeeklySummaryInfoTotalPushCountKey].asInt(), 1400);
    EXPECT_EQ(info[kVTWeeklySummaryInfoTotalStepsKey].asInt(), 0);
    // No goal was ever saved before this week: the key is left out.
    ASSERT_TRUE(platform::createFreshDeviceRoot(dir_.file("empty")).ok());
    platform::setDeviceRoot(dir_.file("empty"));
    store_ = std::make_shared<VTHealthStore>();
    // Leaving the key out keeps "no goal" apart from a goal of 0.
    EXPECT_FALSE(weekOf(kTuesday).count(kVTWeeklySummaryInfoMostRecentGoalKey));
}

} // namespace
