// The daily-goal bulletins' reading of an activity summary: when a change is worth a new
// rendering, and each ring's value, percentage and remainder in its unit.
#include "activity/plugins/RGActivitySummaryRingfeed.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace ringfeed;

// Summaries with chosen values and fixed goals of 400 kcal, 30 minutes and 12 hours are passed to
// the static functions of RGActivitySummaryRingfeed, and the results are compared with tables. The
// unit manager supplies the unit for the move ring, so switching it to kilojoules changes both the
// value read and what counts as a whole unit. Goal types 1, 2 and 3 select move, exercise and
// stand, and 4 stands for all rings together.
VTActivitySummary summary(double kcal, double minutes, double hours) {
    VTActivitySummary s;
    s.setActiveEnergyBurned(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), kcal));
    s.setActiveEnergyBurnedGoal(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 400));
    s.setVelbinExerciseTime(VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), minutes));
    s.setVelbinExerciseTimeGoal(VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 30));
    s.setVelbinStandHours(VTQuantity::quantityWithUnit(VTUnit::countUnit(), hours));
    s.setVelbinStandHoursGoal(VTQuantity::quantityWithUnit(VTUnit::countUnit(), 12));
    return s;
}

class ActivitySummaryRingfeedTest : public ::testing::Test {
protected:
    // Uses EXPECT because the ASSERT macros return from the function they are in, which a
    // constructor does not allow.
    ActivitySummaryRingfeedTest() {
        EXPECT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
    }

    testsupport::TempDir dir_{"ringfeed-summary"};
    std::string root_ = dir_.file("root");
    VGUIUnitManager units_{std::make_shared<VTHealthStore>()};
};

TEST_F(ActivitySummaryRingfeedTest, OnlyAWholeUnitOfAComparedRingIsNoticeable) {
    using Types = std::optional<std::set<int64_t>>;
    struct Case {
        const char* name;
        VTActivitySummary now;
        std::optional<VTActivitySummary> before;
        Types goalTypes;
        bool noticeable;
    };
    // Whole units are compared, not the size of the change: 299.2 and 299.9 both read as 299,
    // while 299.9 and 300.0 differ by a tenth but read as 299 and 300. Listed goal types limit the
    // comparison to their rings, 4 brings in every ring, and a list holding just an unknown type
    // such as 7 finds no change.
    const Case cases[] = {
        {"no earlier summary", summary(1, 1, 1), std::nullopt, std::nullopt, true},
        {"299.9 against 299.2 kcal", summary(299.9, 5, 1), summary(299.2, 5, 1), std::nullopt,
         false},
        {"300.0 against 299.9 kcal", summary(300.0, 5, 1), summary(299.9, 5, 1), std::nullopt,
         true},
        {"a lower value counts too", summary(298, 5, 1), summary(299.9, 5, 1), std::nullopt, true},
        {"exercise changed, move compared", summary(10, 9, 1), summary(10, 5, 1), Types{{1}},
         false},
        {"exercise changed, exercise compared", summary(10, 9, 1), summary(10, 5, 1), Types{{2}},
         true},
        {"stand changed, all rings", summary(10, 5, 3), summary(10, 5, 1), Types{{1, 4}}, true},
        {"stand changed, no listed ring", summary(10, 5, 3), summary(10, 5, 1), Types{{7}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            RGActivitySummaryRingfeed::isNoticeablyDifferent(c.now, c.before, c.goalTypes, units_),
            c.noticeable);
    }
}

TEST_F(ActivitySummaryRingfeedTest, EachRingReadsInItsOwnUnit) {
    const VTActivitySummary s = summary(100, 40, 3);
    struct Case {
        int64_t goalType;
        double value;
        double remaining;
    };
    // The remainder is the goal less the value and may go below zero: 40 of 30 minutes leaves -10.
    // Types 4 and 0 name no single ring and give 0 for both figures.
    for (const Case& c :
         {Case{1, 100, 300}, Case{2, 40, -10}, Case{3, 3, 9}, Case{4, 0, 0}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.goalType);
        EXPECT_DOUBLE_EQ(RGActivitySummaryRingfeed::valueForGoalType(s, c.goalType, units_),
                         c.value);
        EXPECT_DOUBLE_EQ(
            RGActivitySummaryRingfeed::remainingValueForGoalType(s, c.goalType, units_),
            c.remaining);
    }
    EXPECT_DOUBLE_EQ(RGActivitySummaryRingfeed::percentCompleteForGoalType(s, 1),
                     s._activeEnergyCompletionPercentage());
    EXPECT_DOUBLE_EQ(RGActivitySummaryRingfeed::percentCompleteForGoalType(s, 3),
                     s._standHoursCompletionPercentage());
    EXPECT_EQ(RGActivitySummaryRingfeed::percentCompleteForGoalType(s, 4), 0);

    // In kilojoules the move ring's whole units are smaller.
    ASSERT_TRUE(units_.setUserActiveEnergyBurnedUnit(VTUnit::kilojouleUnit()));
    // One kilocalorie is 4.184 kilojoules, so 100 kcal reads as 418.4, with a small tolerance for
    // rounding in the conversion.
    EXPECT_NEAR(RGActivitySummaryRingfeed::valueForGoalType(s, 1, units_), 418.4, 1e-9);
    // 100.2 kcal is about 419.2 kJ against 418.4, so the whole unit goes from 418 to 419. In
    // kilocalories both would read as 100 and the change would go unnoticed.
    EXPECT_TRUE(RGActivitySummaryRingfeed::isNoticeablyDifferent(
        summary(100.2, 5, 1), summary(100, 5, 1), std::nullopt, units_));
}

} // namespace
