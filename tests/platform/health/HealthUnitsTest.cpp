/*
 * Checks the value types on their own, without a store: units and quantities, the daily summary
 * with its archive, and the day index. Quantities carry their unit, so the tests build them
 * through small helpers and read them back in a unit of their choice. The day index test changes
 * the process time zone and puts it back at its end.
 */
#include "platform/health/VTActivitySummary.h"
#include "platform/health/VTQuantity.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

VTQuantity kcal(double v) {
    return VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), v);
}
VTQuantity minutes(double v) {
    return VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), v);
}
VTQuantity count(double v) {
    return VTQuantity::quantityWithUnit(VTUnit::countUnit(), v);
}
VTQuantity metres(double v) {
    return VTQuantity::quantityWithUnit(VTUnit::meterUnit(), v);
}

// One row of the conversion table: value in from must read as expected in to.
struct Conversion {
    VTUnit from;
    double value;
    VTUnit to;
    double expected;
};

TEST(HealthUnitsTest, QuantitiesConvertInsideTheirDimension) {
    // Prefix 5 is the centimetre and 9 the kilometre, as the numbers show: 254 cm is 100 inches,
    // and 1500 m is 1.5 km. They are dereferenced because a prefix may give no unit. The tolerance
    // of 1e-5 covers expected values written to six decimals, such as 60 kg as 132.277357 lb.
    const Conversion cases[] = {
        {VTUnit::kilocalorieUnit(), 100, VTUnit::kilojouleUnit(), 418.4},
        {VTUnit::kilojouleUnit(), 418.4, VTUnit::kilocalorieUnit(), 100},
        {VTUnit::minuteUnit(), 2, VTUnit::secondUnit(), 120},
        {*VTUnit::meterUnitWithMetricPrefix(5), 254, VTUnit::inchUnit(), 100},
        {VTUnit::meterUnit(), 1500, *VTUnit::meterUnitWithMetricPrefix(9), 1.5},
        {VTUnit::kilogramUnit(), 60, VTUnit::poundUnit(), 132.277357},
        {VTUnit::stoneUnit(), 1, VTUnit::poundUnit(), 14},
        {VTUnit::countUnit(), 7, VTUnit::countUnit(), 7},
    };
    for (const Conversion& c : cases) {
        auto quantity = VTQuantity::quantityWithUnit(c.from, c.value);
        EXPECT_NEAR(quantity.doubleValueForUnit(c.to), c.expected, 1e-5)
            << c.from.unitString() << " → " << c.to.unitString();
    }
    auto energy = VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 1);
    EXPECT_FALSE(energy.isCompatibleWithUnit(VTUnit::minuteUnit()));
    // Energy cannot be read as time. The answer is NaN and not 0, which would pass for a real
    // amount.
    EXPECT_TRUE(std::isnan(energy.doubleValueForUnit(VTUnit::minuteUnit())));
    // 1 kcal is 4.184 kJ, which lies between 4 and 5, so comparing has to convert first; the bare
    // numbers would give -1 both times.
    EXPECT_EQ(energy.compare(VTQuantity::quantityWithUnit(VTUnit::kilojouleUnit(), 4)), 1);
    EXPECT_EQ(energy.compare(VTQuantity::quantityWithUnit(VTUnit::kilojouleUnit(), 5)), -1);
    EXPECT_EQ(VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 2)
                  .compare(VTQuantity::quantityWithUnit(VTUnit::secondUnit(), 120)),
              0);
}

// Parsing is exact: another case, a trailing space or a real unit outside the list gives no unit
// at all.
TEST(HealthUnitsTest, OnlyTheKnownUnitStringsParse) {
    for (const char* text :
         {"kcal", "kJ", "min", "s", "count", "m", "cm", "km", "in", "mi", "lb", "st", "kg"})
        EXPECT_EQ(VTUnit::unitFromString(text)->unitString(), text);
    for (const char* text : {"", "KG", "cal", "kg ", "ft"})
        EXPECT_FALSE(VTUnit::unitFromString(text)) << text;
    EXPECT_FALSE(VTUnit::meterUnitWithMetricPrefix(3));
}

// 600 of 400 is 1.5, so the fraction is not capped at 1. Stand hours have no goal here and give 0
// instead of a division by zero.
TEST(HealthUnitsTest, CompletionFractionsAreOfTheGoalAndZeroWithoutOne) {
    VTActivitySummary summary;
    summary.setActiveEnergyBurned(kcal(600));
    summary.setActiveEnergyBurnedGoal(kcal(400));
    summary.setVelbinExerciseTime(minutes(15));
    summary.setVelbinExerciseTimeGoal(minutes(30));
    summary.setVelbinStandHours(count(3));
    EXPECT_DOUBLE_EQ(summary._activeEnergyCompletionPercentage(), 1.5);
    EXPECT_DOUBLE_EQ(summary._exerciseTimeCompletionPercentage(), 0.5);
    EXPECT_DOUBLE_EQ(summary._standHoursCompletionPercentage(), 0.0);
}

// The round trip is compared as a whole, so fields left unset have to come back equal as well as
// the ones set here.
TEST(HealthUnitsTest, TheArchiveCarriesEverythingAndRefusesWhatDoesNotDecode) {
    VTActivitySummary summary;
    summary.setActiveEnergyBurned(kcal(220.5));
    summary.setActiveEnergyBurnedGoal(kcal(400));
    summary._setPushCount(count(12));
    summary._setActivitySummaryIndex(9493);
    summary._setDataLoading(true);
    summary._setStartDate(VTActivitySummary::Date(std::chrono::seconds(1'800'000'000)));
    auto back = VTActivitySummary::unarchive(summary.archive());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, summary);

    platform::Data archive = summary.archive();
    // Half an archive has to be refused outright, not decoded into a partly filled summary.
    platform::Data truncated(archive.begin(), archive.begin() + long(archive.size() / 2));
    EXPECT_FALSE(VTActivitySummary::unarchive(truncated));
    EXPECT_FALSE(VTActivitySummary::unarchive({}));
    VTActivitySummary negative;
    negative.setStepCount(count(-3));
    // The archive is made without complaint; the negative value, like the NaN below, is refused
    // when it is decoded.
    EXPECT_FALSE(VTActivitySummary::unarchive(negative.archive()));
    VTActivitySummary notANumber;
    notANumber.setDistanceWalkingRunning(metres(std::nan("")));
    EXPECT_FALSE(VTActivitySummary::unarchive(notANumber.archive()));
}

TEST(HealthUnitsTest, DayIndexesCountLocalDaysAndRoundTrip) {
    setenv("TZ", "America/New_York", 1);
    tzset();
    using Date = VTActivitySummary::Date;
    // 2001-01-01 00:30 in New York is day 0; 23:59 the day before is day -1.
    Date newYear = Date(std::chrono::seconds(978'307'200 + 5 * 3600 + 1800));
    EXPECT_EQ(VTActivitySummaryIndexForDate(newYear), 0);
    // 31 minutes earlier is 23:59. The index must round down to -1, because rounding toward zero
    // would put two days on index 0.
    EXPECT_EQ(VTActivitySummaryIndexForDate(newYear - std::chrono::minutes(31)), -1);
    // A day that loses an hour to summer time is 23 hours long.
    Date march = Date(std::chrono::seconds(1'710'000'000)); // 2024-03-09
    int64_t index = VTActivitySummaryIndexForDate(march);
    // index is 9 March, so index + 1 is 10 March, the day the clocks change. Starts of days must
    // come from the local calendar, not from multiples of 24 hours.
    EXPECT_EQ(VTStartOfDayForIndex(index + 2) - VTStartOfDayForIndex(index + 1),
              std::chrono::hours(23));
    EXPECT_EQ(VTActivitySummaryIndexForDate(VTStartOfDayForIndex(index)), index);
    VTActivitySummary summary;
    summary._setActivitySummaryIndex(index);
    EXPECT_EQ(summary.dateComponentsForCalendar(), (VTActivitySummary::DateComponents{2024, 3, 9}));
    // This test has no fixture to restore the zone, so it does so itself.
    unsetenv("TZ");
    tzset();
}

} // namespace
