/*
 * Checks how the metric cells turn a stored or missing value into a wheel position, and the
 * position back into the value they report. The weight and height cells take their unit from the
 * current locale, so a test sets the locale before it makes the cell. The case tables give the
 * expected row next to the expected value, which pins down both the start of each wheel and its
 * step. The option wheels and the birthday cell are tested for what they do with values they
 * cannot accept.
 */
#include "activity/app/RGGSMetricsBirthdayCell.h"
#include "activity/app/RGGSMetricsHeightCell.h"
#include "activity/app/RGGSMetricsSexCell.h"
#include "activity/app/RGGSMetricsWeightCell.h"
#include "activity/app/RGGSMetricsWheelchairUseCell.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/JXCalendar.h"
#include "platform/foundation/JXLocale.h"
#include "platform/log/LogSink.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace ringdial;

namespace {

VTQuantity kg(double v) {
    return VTQuantity::quantityWithUnit(VTUnit::kilogramUnit(), v);
}
VTQuantity cm(double v) {
    return VTQuantity::quantityWithUnit(*VTUnit::meterUnitWithMetricPrefix(5), v);
}

// The set-up wheels in a locale of the test's choosing, the wheel's complaints kept quiet.
class MetricWheelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = platform::JXLocale::currentLocaleIdentifier();
        platform::log::setTestSink([](const platform::log::LogLine&) {});
    }
    // Both settings are process-wide: a sink left in place would go on swallowing the log lines of
    // later tests.
    void TearDown() override {
        platform::JXLocale::setCurrentLocaleIdentifier(before_);
        platform::log::setTestSink({});
    }
    // Reads the identifier back so that a locale that did not take effect is reported here. A
    // failed assertion ends only this helper, and the calling test runs on.
    static void inLocale(const std::string& id) {
        platform::JXLocale::setCurrentLocaleIdentifier(id);
        ASSERT_EQ(platform::JXLocale::currentLocaleIdentifier(), id);
    }
    std::string before_;
};

TEST_F(MetricWheelsTest, WeightStartsFromTheStoredOrUsualWeightInTheRegionsUnit) {
    struct Case {
        std::string locale;
        std::optional<VTQuantity> weight;
        VTBiologicalSex sex;
        int index;
        double stored; // in the wheel's unit
        // A reference to one of the unit objects declared below, which therefore have to outlive
        // the cases.
        const VTUnit& unit;
    };
    const VTUnit kilograms = VTUnit::kilogramUnit(), st = VTUnit::stoneUnit(),
                 lb = VTUnit::poundUnit();
    // Kilograms start at 13 in steps of 1, so 88 kg is row 88 - 13 = 75. Pounds start at 30, so
    // 155 lb is row 125. Stones start at 2.0 in tenths: 70.4 kg is about 11.09 st, cut down to
    // 11.0, which is row 90. The usual male weight is 195 lb in the US, not the 194 that
    // converting 88 kg would give. A NaN weight counts as none and falls back to the usual one.
    for (const Case& c : std::vector<Case>{
             {"de_DE", std::nullopt, VTBiologicalSexFemale, 62, 75, kilograms},
             {"de_DE", std::nullopt, VTBiologicalSexMale, 75, 88, kilograms},
             {"de_DE", std::nullopt, VTBiologicalSexNotSet, 75, 88, kilograms},
             {"en_GB", kg(70.4), VTBiologicalSexFemale, 90, 11.0, st},
             {"en_GB", std::nullopt, VTBiologicalSexFemale, 98, 11.8, st},
             {"en_US", std::nullopt, VTBiologicalSexMale, 165, 195, lb},
             {"en_US", kg(70.4), VTBiologicalSexMale, 125, 155, lb},
             // Out of the wheel's range the wheel keeps to its ends.
             {"de_DE", kg(0), VTBiologicalSexFemale, 0, 13, kilograms},
             {"de_DE", kg(2000), VTBiologicalSexFemale, 436, 449, kilograms},
             {"de_DE", kg(NAN), VTBiologicalSexFemale, 62, 75, kilograms},
         }) {
        SCOPED_TRACE(c.locale + " " + std::to_string(c.index));
        inLocale(c.locale);
        auto cell = RGGSMetricsCell::make<RGGSMetricsWeightCell>();
        cell->setPreloadedWeight(c.weight, c.sex);
        EXPECT_EQ(cell->picker().currentIndex(), c.index);
        EXPECT_TRUE(cell->massUnit() == c.unit);
        ASSERT_TRUE(cell->weight());
        // The cell reports the value of the row it stands on, not the one it was given: 70.4 kg
        // comes back as exactly 155 lb, and 2000 kg as 449 kg.
        EXPECT_EQ(cell->weight()->doubleValueForUnit(c.unit), c.stored);
    }
}

TEST_F(MetricWheelsTest, WeightRowsReadInTheirUnit) {
    inLocale("en_GB");
    auto stones = RGGSMetricsCell::make<RGGSMetricsWeightCell>();
    // Tenths of a stone from 2.0 to 71.9 make 700 rows, so the last one, 699, reads 2 + 69.9 =
    // 71.9.
    EXPECT_EQ(stones->picker().numberOfRows(), 700);
    EXPECT_EQ(stones->titleLabel().text, "WEIGHT");
    EXPECT_NE(stones->stringFromScrollIndex(699).find("71.9"), std::string::npos);
    // Number and unit are looked for separately, which leaves the text between them open.
    EXPECT_NE(stones->stringFromScrollIndex(699).find("st"), std::string::npos);
    inLocale("de_DE");
    auto kilograms = RGGSMetricsCell::make<RGGSMetricsWeightCell>();
    // Whole kilograms from 13 to 449, both ends included.
    EXPECT_EQ(kilograms->picker().numberOfRows(), 437);
    EXPECT_EQ(kilograms->picker().titleForRow(0).find("13"), 0u);
}

TEST_F(MetricWheelsTest, HeightStartsFromTheStoredOrUsualHeight) {
    struct Case {
        std::string locale;
        std::optional<VTQuantity> height;
        VTBiologicalSex sex;
        bool imperial;
        int rows, index;
        double stored; // centimetres or inches
    };
    // Centimetres start at 60 and inches at 24. A height of 180.6 cm is cut down to 180, row 120;
    // in inches it is about 71.1, cut down to 71, row 47. A negative height stays on row 0, which
    // is 60 cm.
    for (const Case& c : std::vector<Case>{
             {"de_DE", std::nullopt, VTBiologicalSexFemale, false, 210, 102, 162},
             {"de_DE", std::nullopt, VTBiologicalSexMale, false, 210, 115, 175},
             {"de_DE", cm(180.6), VTBiologicalSexMale, false, 210, 120, 180},
             {"en_US", std::nullopt, VTBiologicalSexFemale, true, 83, 40, 64},
             {"en_US", cm(180.6), VTBiologicalSexFemale, true, 83, 47, 71},
             {"de_DE", cm(-20), VTBiologicalSexFemale, false, 210, 0, 60},
         }) {
        SCOPED_TRACE(c.locale + " " + std::to_string(c.index));
        inLocale(c.locale);
        auto cell = RGGSMetricsCell::make<RGGSMetricsHeightCell>();
        cell->setPreloadedHeight(c.height, c.sex);
        EXPECT_EQ(cell->useImperialUnits(), c.imperial);
        EXPECT_EQ(cell->picker().numberOfRows(), c.rows);
        EXPECT_EQ(cell->picker().currentIndex(), c.index);
        ASSERT_TRUE(cell->height());
        const VTUnit unit = c.imperial ? VTUnit::inchUnit() : *VTUnit::meterUnitWithMetricPrefix(5);
        // A tolerance is allowed because converting between units may leave a tiny rounding error.
        EXPECT_NEAR(cell->height()->doubleValueForUnit(unit), c.stored, 1e-9);
    }
}

TEST_F(MetricWheelsTest, OptionWheelsReadNotSetAsTheFirstChoiceAndIgnoreUnknownValues) {
    auto sex = RGGSMetricsCell::make<RGGSMetricsSexCell>();
    ASSERT_EQ(sex->picker().numberOfRows(), 3);
    EXPECT_EQ(sex->picker().titleForRow(0), "Female");
    struct SexCase {
        int given;
        VTBiologicalSex stored;
        int index;
    };
    // The cases share one cell, and their order matters: the unknown value 9 must leave the Other
    // chosen just before it.
    for (const SexCase& c : std::vector<SexCase>{{VTBiologicalSexNotSet, VTBiologicalSexFemale, 0},
                                                 {VTBiologicalSexOther, VTBiologicalSexOther, 2},
                                                 {9, VTBiologicalSexOther, 2}}) {
        SCOPED_TRACE(c.given);
        sex->setPreloadedSex(VTBiologicalSex(c.given));
        EXPECT_EQ(sex->biologicalSex(), c.stored);
        EXPECT_EQ(sex->picker().currentIndex(), c.index);
    }

    auto wheelchair = RGGSMetricsCell::make<RGGSMetricsWheelchairUseCell>();
    ASSERT_EQ(wheelchair->wheelchairUseOptions().size(), 2u);
    wheelchair->setPreloadedWheelchairUse(VTWheelchairUseNotSet);
    EXPECT_EQ(wheelchair->wheelchairUse(), VTWheelchairUseNo);
    EXPECT_EQ(wheelchair->picker().titleForRow(wheelchair->picker().currentIndex()),
              wheelchair->wheelchairUseOptions()[0].localizedString);
    // Yes is set first so that ignoring the unknown value can be told from falling back to No.
    wheelchair->setPreloadedWheelchairUse(VTWheelchairUseYes);
    wheelchair->setPreloadedWheelchairUse(VTWheelchairUse(5));
    EXPECT_EQ(wheelchair->wheelchairUse(), VTWheelchairUseYes);
}

TEST_F(MetricWheelsTest, ABirthdayStillToComeSnapsBack) {
    auto clock = platform::Clock::installManual();
    clock->setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(1803906000)));
    auto cell = RGGSMetricsBirthdayCell::make();
    const auto now = platform::Date::fromSystemClock(platform::Clock::wallNow());
    cell->setPreloadedBirthday(std::nullopt);
    ASSERT_TRUE(cell->birthday());
    const auto thirtyBack = platform::JXCalendar::currentCalendar()->dateByAddingUnit(
        platform::JXCalendarUnitYear, -30, now);
    EXPECT_EQ(*cell->birthday(), *thirtyBack);

    // Twenty times 365 days ignores leap days, which does no harm, as any date in the past would
    // do.
    const platform::Date accepted(now.secondsSinceReference() - 86400 * 365 * 20);
    cell->datePickerDidSelectDate(cell->datePicker(), accepted);
    EXPECT_EQ(*cell->birthday(), accepted);
    const platform::Date tomorrow(now.secondsSinceReference() + 86400);
    cell->datePicker().setDate(tomorrow);
    cell->datePickerDidSelectDate(cell->datePicker(), tomorrow);
    // The cell returns to the last accepted date, not to the default of thirty years back, and
    // moves its picker there too.
    EXPECT_EQ(*cell->birthday(), accepted);
    EXPECT_EQ(cell->datePicker().date(), accepted);
    // A stored birthday in the future is refused as well.
    auto fresh = RGGSMetricsBirthdayCell::make();
    fresh->setPreloadedBirthday(tomorrow);
    // A refused stored date leaves the cell without a birthday, whereas a missing one gives the
    // thirty-year default.
    EXPECT_FALSE(fresh->birthday());
}

} // namespace
