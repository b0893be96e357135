/*
 * Checks the personal side of the health settings: metabolic rate and activity levels, age, mass
 * units, the form that edits a wearer's characteristics, and a few stored switches. The form reads
 * from a store when populated and writes back on commit; a second form on another store, and a
 * cache with an observer, then show that the change was really saved and announced. Ages depend on
 * the current day, so the fixture installs a manual clock at a fixed morning and sets the time
 * zone to UTC. It also gives each test a fresh device root and undoes the process-wide settings
 * afterwards.
 */
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/JXLocale.h"
#include "platform/health/HealthFixture.h"
#include "platform/health/JXMassFormatter.h"
#include "platform/health/VGActivitySettingsController.h"
#include "platform/health/VGUIActivityLevels.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/health/VGUISwitches.h"
#include "platform/health/VTWheelchairUseCharacteristicCache.h"
#include "platform/health/WMPedometer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

using Date = VTActivitySummary::Date;
const Date kMorning = Date(std::chrono::seconds(1'803'895'200)); // 2027-03-01 10:00 UTC

// Gives midnight UTC of the day. A tm counts years from 1900 and months from 0, so 1987, 2, 1 is
// stored as 87, 1, 1. timegm reads the fields as UTC whatever TZ says, unlike mktime.
Date utcDate(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

VTQuantity kg(double value) {
    return VTQuantity::quantityWithUnit(VTUnit::kilogramUnit(), value);
}

class HealthSettingsTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the manual clock and the store exist
    // here. tzset makes the C library take up the changed TZ.
    HealthSettingsTest() {
        setenv("TZ", "UTC", 1);
        tzset();
        EXPECT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
        clock_->setWallNow(kMorning);
        VGUISharedApplication().setHealthStore(store_);
    }
    ~HealthSettingsTest() override {
        VGUISharedApplication().setHealthStore(nullptr);
        platform::JXLocale::resetForTesting();
        unsetenv("TZ");
        tzset();
    }

    testsupport::TempDir dir_{"health-settings"};
    std::string root_ = dir_.file("root");
    // Declared before store_, so the clock is installed when the store is made and is destroyed
    // after the fixture has let go of the store.
    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
    std::shared_ptr<VTHealthStore> store_ = std::make_shared<VTHealthStore>();
};

// Weight, lean mass and height may each be missing, as in the two rows below. The levels are in
// energyUnit, but bmr is in kilocalories in both rows.
struct RateCase {
    const char* who;
    VTBiologicalSex sex;
    std::optional<VTQuantity> weight, leanMass, height;
    Date born;
    const char* energyUnit;
    double bmr;
    std::array<double, 3> levels;
};

TEST_F(HealthSettingsTest, RatesAndLevelsForTwoWearers) {
    // The man's rate is 10 * 80 + 6.25 * 180 - 5 * 40 + 5 = 1730, the Mifflin-St Jeor formula with
    // an age of 40 on the fixed morning. The woman's is 370 + 21.6 * 45 = 1342, the Katch-McArdle
    // formula, which needs neither height nor age.
    const RateCase cases[] = {
        {"a man of 40 by weight and height",
         VTBiologicalSexMale,
         kg(80),
         std::nullopt,
         VTQuantity::quantityWithUnit(*VTUnit::meterUnitWithMetricPrefix(5), 180),
         utcDate(1987, 2, 1),
         "kcal",
         1730,
         {350, 520, 690}},
        {"a woman by lean mass, in kJ",
         VTBiologicalSexFemale,
         kg(60),
         kg(45),
         std::nullopt,
         utcDate(1990, 6, 1),
         "kJ",
         1342,
         {1120, 1680, 2240}},
    };
    for (const RateCase& c : cases) {
        // Worked out before the row's energy unit is set, so the rate does not depend on that
        // unit; the levels below do, and they come back already expressed in it.
        double bmr =
            VGUICalculateBMR(c.sex, c.weight, c.leanMass, c.height, c.born, VTWheelchairUseNo);
        EXPECT_NEAR(bmr, c.bmr, 1e-9) << c.who;
        auto units = VGUISharedApplication().unitManager();
        ASSERT_TRUE(units->setUserActiveEnergyBurnedUnit(*VTUnit::unitFromString(c.energyUnit)));
        auto levels = VGUIActivityLevelsForBMR(*VGUISharedApplication().formattingManager(), bmr);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(levels[i].unit().unitString(), c.energyUnit) << c.who;
            EXPECT_NEAR(levels[i].doubleValueForUnit(levels[i].unit()), c.levels[i], 1e-9)
                << c.who << " level " << i;
        }
    }
}

TEST_F(HealthSettingsTest, TheCharacteristicsFixtureIsWhatTheSettingsControllerLoads) {
    ASSERT_TRUE(HealthFixture::load(*store_, "characteristics", kMorning));
    VGActivitySettingsController form(store_);
    form.populateExistingCharacteristics();
    EXPECT_EQ(form.biologicalSex(), VTBiologicalSexFemale);
    EXPECT_EQ(VGAgeInYearsForDateOfBirth(*form.dateOfBirth()), 36);
    // The rate comes from the lean body mass when there is one.
    EXPECT_NEAR(VGUICalculateBMR(form.biologicalSex(), form.weight(), form.leanBodyMass(),
                                 form.height(), form.dateOfBirth(), form.wheelchairUse()),
                1342, 1e-9);
    EXPECT_EQ(VTHealthStore::vgui_localizationStringSuffixForWheelchairUser(true), "_WHEELCHAIR");
    EXPECT_EQ(VTHealthStore::vgui_localizationStringSuffixForWheelchairUser(false), "");
}

TEST_F(HealthSettingsTest, AgeTurnsOnTheBirthday) {
    // The clock stands at 1 March 2027. Someone born on 1 March 1987 turns 40 that day, and
    // someone born a day later is still 39.
    EXPECT_EQ(VGAgeInYearsForDateOfBirth(utcDate(1987, 3, 1)), 40);
    EXPECT_EQ(VGAgeInYearsForDateOfBirth(utcDate(1987, 3, 2)), 39);
    EXPECT_EQ(VGAgeInYearsForDateOfBirth(utcDate(1987, 2, 28)), 40);
}

TEST_F(HealthSettingsTest, APersonsSixtyKilogramsAreInTheRegionsUnit) {
    const std::pair<const char*, JXMassFormatterUnit> cases[] = {
        {"de_DE", JXMassFormatterUnitKilogram},
        {"en_US", JXMassFormatterUnitPound},
        {"en_GB", JXMassFormatterUnitStone},
    };
    // One formatter serves all the locales, so it has to look up the region on every call rather
    // than when it is made.
    JXMassFormatter formatter;
    formatter.setForPersonMassUse(true);
    for (const auto& c : cases) {
        platform::JXLocale::setCurrentLocaleIdentifier(c.first);
        // Grams are expected in no row, so a call that left the unit unwritten would fail the
        // comparison.
        JXMassFormatterUnit unit = JXMassFormatterUnitGram;
        formatter.unitStringFromKilograms(60, &unit);
        EXPECT_EQ(unit, c.second) << c.first;
    }
    // Not for a person, Britain weighs in kilograms.
    formatter.setForPersonMassUse(false);
    // The locale is still en_GB from the last row of the loop, which the check for kilograms
    // relies on; a new row has to go before that one.
    JXMassFormatterUnit unit = JXMassFormatterUnitGram;
    EXPECT_EQ(formatter.unitStringFromKilograms(60, &unit), "kg");
    EXPECT_EQ(unit, JXMassFormatterUnitKilogram);
}

// Adds 10 for a change to wheelchair use and 1 for a change away from it, so a single number tells
// both kinds apart. It is atomic so that the test can poll it while a report comes in on another
// thread.
class WheelchairObserver : public VTWheelchairUseCharacteristicCacheObserver {
public:
    void wheelchairUseCharacteristicCache(VTWheelchairUseCharacteristicCache&, bool now) override {
        changes += now ? 10 : 1;
    }
    std::atomic<int> changes = 0;
};

TEST_F(HealthSettingsTest, CommittedMetricsAreWhatANewControllerAndTheWheelchairCacheRead) {
    auto cache = VTWheelchairUseCharacteristicCache::create(store_);
    auto observer = std::make_shared<WheelchairObserver>();
    cache->addObserver(observer);
    EXPECT_FALSE(cache->isWheelchairUser());

    VGActivitySettingsController form(store_);
    form.populateExistingCharacteristics();
    EXPECT_EQ(form.biologicalSex(), VTBiologicalSexNotSet);
    EXPECT_FALSE(form.weight());
    form.setBiologicalSex(VTBiologicalSexOther);
    // 132.2773573 lb * 0.45359237 is 60 kg, which the second form reads back in kilograms; the
    // mass must survive the change of unit.
    form.setWeight(VTQuantity::quantityWithUnit(VTUnit::poundUnit(), 132.2773573));
    form.setHeight(VTQuantity::quantityWithUnit(VTUnit::inchUnit(), 69));
    form.setDateOfBirth(utcDate(1990, 6, 1));
    form.setWheelchairUse(VTWheelchairUseYes);
    ASSERT_TRUE(form.commmitWithError(nullptr));

    // This form has a store of its own, so what it reads must come from the saved data and not
    // from an object shared with the first form.
    VGActivitySettingsController again(std::make_shared<VTHealthStore>());
    again.populateExistingCharacteristics();
    EXPECT_EQ(again.biologicalSex(), VTBiologicalSexOther);
    EXPECT_NEAR(again.weight()->doubleValueForUnit(VTUnit::kilogramUnit()), 60, 1e-6);
    EXPECT_NEAR(again.height()->doubleValueForUnit(VTUnit::inchUnit()), 69, 1e-6);
    EXPECT_EQ(again.dateOfBirth(), utcDate(1990, 6, 1));
    // Lean mass was never set on the first form, and committing must leave it absent rather than
    // save a zero.
    EXPECT_FALSE(again.leanBodyMass());
    EXPECT_EQ(again.wheelchairUse(), VTWheelchairUseYes);
    ASSERT_TRUE(testsupport::waitUntil([&] { return cache->isWheelchairUser(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return observer->changes == 10; }));

    // A save that changes nothing else tells no one.
    again.setBiologicalSex(VTBiologicalSexFemale);
    ASSERT_TRUE(again.commmitWithError(nullptr));
    again.setWheelchairUse(VTWheelchairUseNo);
    ASSERT_TRUE(again.commmitWithError(nullptr));
    // The 11 is the earlier 10 plus 1 for the change to no. Had the save that altered just the sex
    // been reported as well, the sum would have gone beyond 11.
    EXPECT_TRUE(testsupport::waitUntil([&] { return observer->changes == 11; }));
    EXPECT_FALSE(cache->isWheelchairUser());
}

TEST_F(HealthSettingsTest, SwitchesKeepTheirDefaultsUntilSet) {
    EXPECT_TRUE(VGUIIsFitnessTrackingEnabled());
    EXPECT_TRUE(VGUINeedsActivityRingExplanation());
    EXPECT_TRUE(WMPedometer::isFloorCountingAvailable());
    // This one call flips two answers: the explanation counts as presented, and is therefore no
    // longer needed.
    VGUISetHasPresentedRingExplanation();
    VGUISetFitnessTrackingEnabled(false);
    WMPedometer::setFloorCountingAvailableForFixture(false);
    VGUISharedApplication().setHealthStore(nullptr); // read through a store of their own
    EXPECT_TRUE(VGUIHasPresentedRingExplanation());
    EXPECT_FALSE(VGUINeedsActivityRingExplanation());
    EXPECT_FALSE(VGUIIsFitnessTrackingEnabled());
    EXPECT_FALSE(WMPedometer::isFloorCountingAvailable());
    EXPECT_EQ(VGUIWheelchairUseDisplayString(VTWheelchairUseYes), "Yes");
    EXPECT_TRUE(VGUIIsWheelchairUserForWheelchairUse(VTWheelchairUseYes));
    // A use that was never set counts as no wheelchair user, the same as an explicit no.
    EXPECT_FALSE(VGUIIsWheelchairUserForWheelchairUse(VTWheelchairUseNotSet));
}

} // namespace
