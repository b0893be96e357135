/*
 * Checks the text that the health formatting manager makes of numbers, energies, distances,
 * heights and workout goals, and how the choice of energy unit is stored and announced. A table
 * test sets an energy unit and a locale for each row, then runs the row's call against one shared
 * formatting manager. The second test follows the unit itself through refusal, notification and a
 * second manager on another store. The shared application and the current locale are process-wide
 * state, so the fixture sets up the store on a fresh device root and clears both again afterwards.
 */
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/JXLocale.h"
#include "platform/health/VGUILocale.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/notify/Notify.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using Call = std::function<std::string(const VGUIFormattingManager&)>;

// One row of the table. The unit and locale are put in force before the call runs, and the name is
// printed on a mismatch, since the rows share a single loop.
struct FormattingCase {
    const char* what;
    const char* energyUnit;
    const char* locale;
    Call call;
    std::string expected;
};

VTQuantity kcal(double value) {
    return VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), value);
}

// The goal may be empty, as an open workout has none. The activity is fixed to an indoor run,
// which is where "Indoor Run" comes from in the row that appends the type.
VTWorkout workoutWithGoal(VTWorkoutGoalType type, std::optional<VTQuantity> goal) {
    VTWorkout workout;
    workout.workoutActivityType = VTWorkoutActivityTypeRunning;
    workout.indoorWorkout = true;
    workout.goalType = type;
    workout.goal = goal;
    return workout;
}

// Joins the returned text and the out parameter so that one string comparison covers both. The
// value starts as "unset", so a call that never writes it shows up in the result; the open
// workout's "Open | " thus proves that it was written as empty.
std::string goalText(const VGUIFormattingManager& f, const VTWorkout& workout, bool append) {
    std::string value = "unset";
    std::string text = f.localizedGoalDescriptionForWorkout(workout, &value, append);
    return text + " | " + value;
}

class HealthFormattingTest : public ::testing::Test {
protected:
    // The fresh root matters to the second test, which expects kilocalories before anything has
    // been chosen; a unit left by an earlier test would break that.
    HealthFormattingTest() {
        EXPECT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
        VGUISharedApplication().setHealthStore(std::make_shared<VTHealthStore>());
    }
    // This body runs before the members are destroyed, so the shared application lets go of its
    // store while the temporary directory still exists.
    ~HealthFormattingTest() override {
        VGUISharedApplication().setHealthStore(nullptr);
        platform::JXLocale::resetForTesting();
    }

    // Must stay ahead of root_, whose initialiser calls dir_.file(); members are initialised in
    // the order they are declared.
    testsupport::TempDir dir_{"health-format"};
    std::string root_ = dir_.file("root");
};

TEST_F(HealthFormattingTest, EachCallInEachEnergyUnitAndLocale) {
    using F = VGUIFormattingManager;
    // Energies go in as kilocalories and are converted at 4.184 kJ each: 220 kcal is 920.48 kJ,
    // shown as "920". Rows that take auto& call static functions and ignore the manager they are
    // given.
    const FormattingCase cases[] = {
        {"precision 1 is whole", "kcal", "en_US",
         [](auto&) { return F::stringWithNumber(1234.56, 1); }, "1,235"},
        {"precision 2 is one decimal", "kcal", "en_US",
         [](auto&) { return F::stringWithNumber(1234.56, 2); }, "1,234.6"},
        {"precision 2 keeps a zero", "kcal", "en_US",
         [](auto&) { return F::stringWithNumber(5, 2); }, "5.0"},
        {"precision 2 in German", "kcal", "de_DE",
         [](auto&) { return F::stringWithNumber(1234.56, 2); }, "1.234,6"},
        {"percent", "kcal", "en_US", [](auto&) { return F::percentStringWithNumber(0.5); }, "50%"},
        {"percent over", "kcal", "en_US", [](auto&) { return F::percentStringWithNumber(1.234); },
         "123%"},
        {"energy key kcal", "kcal", "en_US",
         [](const F& f) { return f.localizationKeyForEnergyBaseKey("MOVE_DESCRIPTION"); },
         "MOVE_DESCRIPTION_KCAL"},
        {"energy key kJ", "kJ", "en_US",
         [](const F& f) { return f.localizationKeyForEnergyBaseKey("MOVE_DESCRIPTION"); },
         "MOVE_DESCRIPTION_KJ"},
        {"energy style 0 kcal", "kcal", "en_US",
         [](const F& f) { return f.localizedStringWithActiveEnergy(kcal(220), 0); }, "220"},
        {"energy style 0 kJ", "kJ", "en_US",
         [](const F& f) { return f.localizedStringWithActiveEnergy(kcal(220), 0); }, "920"},
        {"energy style 1 kcal", "kcal", "en_US",
         [](const F& f) { return f.localizedStringWithActiveEnergy(kcal(1220.4), 1); },
         "1,220 kcal"},
        {"energy style 3 kJ", "kJ", "en_US",
         [](const F& f) { return f.localizedStringWithActiveEnergy(kcal(220), 3); },
         "920 kilojoules"},
        {"energy absent", "kcal", "en_US",
         [](const F& f) { return f.localizedStringWithActiveEnergy(std::nullopt, 1); }, "--"},
        {"energy of a time", "kcal", "en_US",
         [](const F& f) {
             // Three minutes cannot be expressed as an energy, so the result is the same "--" as
             // for an absent quantity, not a zero or a converted number.
             return f.localizedStringWithActiveEnergy(
                 VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 3), 1);
         },
         "--"},
        {"long unit kcal", "kcal", "en_US",
         [](const F& f) { return f.localizedLongActiveEnergyUnitString(); }, "kilocalories"},
        {"long unit kJ", "kJ", "en_US",
         [](const F& f) { return f.localizedLongActiveEnergyUnitString(); }, "kilojoules"},
        {"calories in kJ", "kJ", "en_US",
         [](const F& f) { return f.localizedStringWithEnergyInCalories(1000, 1, 1); }, "4,184 kJ"},
        {"metres under a kilometre", "kcal", "en_GB",
         [](const F& f) {
             // In a metric locale 850 m stays in metres with no decimals, while the 4300 m of the
             // next row changes to kilometres with two.
             return f.localizedNaturalScaleStringWithDistanceInMeters(850, 1, 2, nullptr);
         },
         "850 m"},
        {"kilometres", "kcal", "en_GB",
         [](const F& f) {
             return f.localizedNaturalScaleStringWithDistanceInMeters(4300, 1, 2, nullptr);
         },
         "4.30 km"},
        {"miles, number alone", "kcal", "en_US",
         [](const F& f) {
             // 4300 / 1609.344 is 2.672, shown as "2.67". With 0 as the third argument the unit is
             // left off, where the 2 in the rows above adds it.
             return f.localizedNaturalScaleStringWithDistanceInMeters(4300, 1, 0, nullptr);
         },
         "2.67"},
        {"height imperial", "kcal", "en_US",
         [](auto&) {
             // 175.26 cm / 2.54 is 69 inches, which is 5 feet and 9 inches. The last argument
             // picks the system here, not the locale: the next row asks for the reverse conversion
             // with 2 and gets centimetres, also under en_US.
             return F::localizedStringWithPersonHeight(
                 VTQuantity::quantityWithUnit(*VTUnit::meterUnitWithMetricPrefix(5), 175.26), 1);
         },
         "5′ 9″"},
        {"height metric", "kcal", "en_US",
         [](auto&) {
             return F::localizedStringWithPersonHeight(
                 VTQuantity::quantityWithUnit(VTUnit::inchUnit(), 69), 2);
         },
         "175 cm"},
        {"workout time goal", "kcal", "en_US",
         [](const F& f) {
             // The goal is given in seconds and shown in minutes: 1800 / 60 is 30. Goal texts put
             // no space before the unit, unlike the distances above.
             return goalText(
                 f,
                 workoutWithGoal(VTWorkoutGoalTypeTime,
                                 VTQuantity::quantityWithUnit(VTUnit::secondUnit(), 1800)),
                 false);
         },
         "30min | 30"},
        {"workout distance goal", "kcal", "en_GB",
         [](const F& f) {
             return goalText(
                 f,
                 workoutWithGoal(VTWorkoutGoalTypeDistance,
                                 VTQuantity::quantityWithUnit(VTUnit::meterUnit(), 1000)),
                 false);
         },
         "1.00km | 1.00"},
        {"workout distance goal in miles", "kcal", "en_US",
         [](const F& f) {
             // The same 1000 m as in the row before, but en_US turns it into miles: 1000 /
             // 1609.344 is 0.621.
             return goalText(
                 f,
                 workoutWithGoal(VTWorkoutGoalTypeDistance,
                                 VTQuantity::quantityWithUnit(VTUnit::meterUnit(), 1000)),
                 false);
         },
         "0.62mi | 0.62"},
        {"workout energy goal in kJ", "kJ", "en_US",
         [](const F& f) {
             // 300 kcal * 4.184 is 1255.2 kJ, rounded to a whole number and grouped by thousands.
             return goalText(f, workoutWithGoal(VTWorkoutGoalTypeEnergy, kcal(300)), false);
         },
         "1,255kJ | 1,255"},
        {"open workout", "kcal", "en_US",
         [](const F& f) {
             return goalText(f, workoutWithGoal(VTWorkoutGoalTypeOpen, std::nullopt), false);
         },
         "Open | "},
        {"workout with its type", "kcal", "en_US",
         [](const F& f) {
             // The type is appended to the text alone; the value handed back stays the bare "30".
             return goalText(f,
                             workoutWithGoal(VTWorkoutGoalTypeTime, VTQuantity::quantityWithUnit(
                                                                        VTUnit::minuteUnit(), 30)),
                             true);
         },
         "30min Indoor Run | 30"},
    };
    // Both managers are fetched once and kept through the loop, so a new unit or locale has to
    // take effect on the next call without a new manager.
    auto units = VGUISharedApplication().unitManager();
    auto formatting = VGUISharedApplication().formattingManager();
    for (const FormattingCase& c : cases) {
        // Neighbouring rows often use the same unit, so setting a unit that is already in force
        // must succeed too. A failure ends the test, since the remaining rows would be formatted
        // in the wrong unit.
        ASSERT_TRUE(units->setUserActiveEnergyBurnedUnit(*VTUnit::unitFromString(c.energyUnit)));
        platform::JXLocale::setCurrentLocaleIdentifier(c.locale);
        EXPECT_EQ(c.call(*formatting), c.expected) << c.what;
    }
}

TEST_F(HealthFormattingTest, TheEnergyUnitIsTheStoresForEveryProcessAndOnlyAnEnergy) {
    auto units = VGUISharedApplication().unitManager();
    int token = -1, posted = 0;
    // Registered before the refused change, so that a notification wrongly posted for it would be
    // seen by the first check.
    ASSERT_EQ(notify_register_check(kVGUIFitnessUnitPreferencesDidChangeNotification, &token),
              NOTIFY_STATUS_OK);
    EXPECT_EQ(units->userActiveEnergyBurnedUnit(), VTUnit::kilocalorieUnit());
    // Minutes measure no energy, so the setter returns false and the kilocalories stay in force.
    EXPECT_FALSE(units->setUserActiveEnergyBurnedUnit(VTUnit::minuteUnit()));
    notify_check(token, &posted);
    EXPECT_EQ(posted, 0); // a refused unit tells no one
    ASSERT_TRUE(units->setUserActiveEnergyBurnedUnit(VTUnit::kilojouleUnit()));
    notify_check(token, &posted);
    EXPECT_EQ(posted, 1);
    notify_cancel(token);
    // Another manager on its own connection reads the same choice.
    VGUIUnitManager other(std::make_shared<VTHealthStore>());
    EXPECT_EQ(other.userActiveEnergyBurnedUnit(), VTUnit::kilojouleUnit());
    EXPECT_NEAR(VGUISharedApplication().formattingManager()->energyBurnedInUserUnitForCalories(100),
                418.4, 1e-9);

    // Starts empty, so the comparison below also proves that the call filled it in. Even 10 m is
    // reported in miles under en_US: there is no smaller unit for short distances as there is in
    // metric.
    std::optional<VTUnit> used;
    platform::JXLocale::setCurrentLocaleIdentifier("en_US");
    VGUISharedApplication().formattingManager()->localizedNaturalScaleStringWithDistanceInMeters(
        10, 1, 0, &used);
    EXPECT_EQ(used, VTUnit::mileUnit());
    EXPECT_FALSE(VGUICurrentLocaleUsesMetricSystem());
    platform::JXLocale::setCurrentLocaleIdentifier("en_GB");
    EXPECT_TRUE(VGUICurrentLocaleUsesMetricSystem());
}

} // namespace
