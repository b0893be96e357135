/*
 * Checks the text, colours, visibility and placement of the tiles for steps, pushes, distance,
 * flights and workouts. Each test sets the locale, layout direction or device variant first, then
 * makes a tile, gives it a value and reads its labels back. Tests on frames or baselines also run
 * a layout before they measure, while those on text alone read the label straight after the
 * setter. The workout tile needs one thing more, a formatting manager, which a shared helper gives
 * it before any workout is set.
 */
#include "RingdialAppFixture.h"
#include "activity/app/RGDistanceView.h"
#include "activity/app/RGFlightsClimbedView.h"
#include "activity/app/RGStepView.h"
#include "activity/app/RGWorkoutView.h"
#include "platform/foundation/JXLocale.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using namespace ringdial;

namespace {

constexpr Rect kTileFrame{{0, 0}, {136, 50}};

// Tiles made as the tiled layout makes them, over a device root whose health store gives
// the shared formatting manager.
class DayTotalTilesTest : public RingdialAppFixture {
protected:
    // The locale override goes before the base fixture takes down the app, so it does not reach
    // the next test.
    void TearDown() override {
        platform::JXLocale::resetForTesting();
        RingdialAppFixture::TearDown();
    }
    // The manager is set before the tile is handed out, so a test can call setWorkout on it
    // directly.
    static std::shared_ptr<RGWorkoutView> workoutTile() {
        auto t = std::make_shared<RGWorkoutView>(kTileFrame);
        t->setFormattingManager(VGUISharedApplication().formattingManager());
        return t;
    }
    // A running workout with the goal as its only variable; an open goal passes no quantity.
    static VTWorkout run(VTWorkoutGoalType goalType, std::optional<VTQuantity> goal) {
        VTWorkout w;
        w.workoutActivityType = VTWorkoutActivityTypeRunning;
        w.goalType = goalType;
        w.goal = std::move(goal);
        return w;
    }
    // Where the label's text stands on the tile.
    static double baselineOf(const WULabel& label) {
        const Rect f = label.frame();
        return f.origin.y + f.size.height - label._baselineOffsetFromBottom();
    }
};

} // namespace

TEST_F(DayTotalTilesTest, StepsAndPushesAreGroupedAsTheLocaleGroups) {
    struct Case {
        std::string locale, shown;
    };
    // The French separator is U+202F, a narrow no-break space, written as an escape because it
    // looks like a plain space in an editor.
    const std::vector<Case> cases = {
        {"en_US", "12,345"}, {"de_DE", "12.345"}, {"fr_FR", "12\u202f345"}};
    for (const Case& c : cases) {
        platform::JXLocale::setCurrentLocaleIdentifier(c.locale);
        // Made inside the loop, after the locale is set, so each tile formats under the locale
        // being tested.
        RGStepView t(kTileFrame);
        t.setSteps(12345);
        t.setPushCount(12345);
        EXPECT_EQ(t.stepsValueLabel()->text, c.shown) << c.locale;
        EXPECT_EQ(t.pushCountValueLabel()->text, c.shown) << c.locale;
        // The label is as wide as the grouped number, not the "0" it began with.
        EXPECT_EQ(t.stepsValueLabel()->frame().size, t.stepsValueLabel()->sizeThatFits({-1, -1}))
            << c.locale;
    }
}

TEST_F(DayTotalTilesTest, TheWheelchairFlagChoosesThePairAndBothKeepTheirNumbers) {
    RGStepView t(kTileFrame);
    EXPECT_FALSE(t.stepsValueLabel()->isHidden());
    EXPECT_TRUE(t.pushCountValueLabel()->isHidden()) << "a new tile shows steps";
    // Goes to wheelchair, back and to wheelchair again, so both directions of the switch are
    // covered on a single tile that keeps its state between rounds.
    for (bool wheelchair : {true, false, true}) {
        t.setSteps(9000);
        t.setPushCount(420);
        t.setWheelchairUser(wheelchair);
        // Numbers given after the flag do not bring the other pair back.
        t.setSteps(9001);
        EXPECT_EQ(t.stepsLabel()->isHidden(), wheelchair);
        EXPECT_EQ(t.stepsValueLabel()->isHidden(), wheelchair);
        EXPECT_EQ(t.pushCountLabel()->isHidden(), !wheelchair);
        EXPECT_EQ(t.pushCountValueLabel()->isHidden(), !wheelchair);
        // The hidden pair is checked as well: its text must follow the setters even while it
        // cannot be seen, or a later switch would show an old number.
        EXPECT_EQ(t.stepsValueLabel()->text, "9,001");
        EXPECT_EQ(t.pushCountValueLabel()->text, "420");
    }
}

TEST_F(DayTotalTilesTest, TheDistanceAndFlightsShowTheirFormattedNumbers) {
    struct Case {
        std::string locale;
        double metres;
        std::string shown;
    };
    // 4300 metres is about 2.672 miles, shown as 2.67. In German the same distance is 4,30 km with
    // a decimal comma, and 800 metres stays in metres instead of becoming 0,80 km.
    const std::vector<Case> cases = {
        {"en_US", 4300, "2.67 mi"}, {"de_DE", 4300, "4,30 km"}, {"de_DE", 800, "800 m"}};
    for (const Case& c : cases) {
        platform::JXLocale::setCurrentLocaleIdentifier(c.locale);
        RGDistanceView distance(kTileFrame);
        distance.setDistance(VTQuantity::quantityWithUnit(VTUnit::meterUnit(), c.metres));
        EXPECT_EQ(distance.distanceValueLabel()->text, c.shown) << c.locale << " " << c.metres;
    }
    // The loop ends in German, and the flights below expect a comma between the thousands.
    platform::JXLocale::setCurrentLocaleIdentifier("en_US");

    RGFlightsClimbedView flights(kTileFrame);
    flights.setFlightsClimbed(VTQuantity::quantityWithUnit(VTUnit::countUnit(), 1234));
    EXPECT_EQ(flights.flightsClimbedValueLabel()->text, "1,234");
    // Zero is a real value here and must replace the 1,234 already on the tile.
    flights.setFlightsClimbed(VTQuantity::quantityWithUnit(VTUnit::countUnit(), 0));
    EXPECT_EQ(flights.flightsClimbedValueLabel()->text, "0") << "a reused tile kept its number";
}

TEST_F(DayTotalTilesTest, ALongTitleIsCutFiveInFromTheLeadingEdgeInEitherDirection) {
    constexpr double kNarrow = 50;
    struct Case {
        WULayoutDirection direction;
        double x;
    };
    // Cut to W − 10, the title fills the width between the two 5-point margins either way.
    const std::vector<Case> cases = {{WULayoutDirection::LeftToRight, 5},
                                     {WULayoutDirection::RightToLeft, 5}};
    for (const Case& c : cases) {
        // Set before the tile is made, so both its construction and its layout see the direction.
        WUView::setUserInterfaceLayoutDirection(c.direction);
        RGStepView t({{0, 0}, {kNarrow, 50}});
        t.stepsLabel()->setText("A TITLE FAR TOO LONG FOR THIS TILE");
        t.setSteps(7);
        t.layoutIfNeeded();
        const Rect title = t.stepsLabel()->frame();
        // The tile is 50 wide, so the cut title is 40 wide and runs from 5 to 45. That leaves the
        // same margin on both sides, which is why its x does not depend on the direction.
        EXPECT_DOUBLE_EQ(title.size.width, kNarrow - 10) << int(c.direction);
        EXPECT_DOUBLE_EQ(title.origin.x, c.x) << int(c.direction);
        // A short value keeps its own width, at the leading edge.
        const Rect value = t.stepsValueLabel()->frame();
        // Unlike the title, the value does change sides: from right to left, a value 10 wide would
        // start at 50 - 5 - 10 = 35, and from left to right at 5.
        const double leading =
            c.direction == WULayoutDirection::RightToLeft ? kNarrow - 5 - value.size.width : 5;
        EXPECT_LT(value.size.width, kNarrow - 10);
        EXPECT_DOUBLE_EQ(value.origin.x, leading) << int(c.direction);
    }
}

TEST_F(DayTotalTilesTest, EveryTileStandsItsTwoLinesOnTheVariantsBaselines) {
    struct Case {
        int variant;
        double title, value;
    };
    // Variants 0 and 2 share their baselines; variant 1 sets both lines lower and, as checked
    // below, in larger type.
    const std::vector<Case> cases = {{0, 17, 40}, {1, 19.5, 46}, {2, 17, 40}};
    for (const Case& c : cases) {
        WUScreen::setDeviceVariant(c.variant);
        RGStepView steps(kTileFrame);
        steps.setSteps(12);
        RGDistanceView distance(kTileFrame);
        distance.setDistance(VTQuantity::quantityWithUnit(VTUnit::meterUnit(), 12));
        RGFlightsClimbedView flights(kTileFrame);
        flights.setFlightsClimbed(VTQuantity::quantityWithUnit(VTUnit::countUnit(), 12));
        auto workout = workoutTile();
        workout->setWorkout(
            run(VTWorkoutGoalTypeTime, VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 30)));
        // Title and value for each tile. The push pair is hidden on a new tile but is measured
        // too, since it must stand on the same lines when the wheelchair flag brings it up.
        const std::vector<std::pair<std::shared_ptr<WULabel>, std::shared_ptr<WULabel>>> lines = {
            {steps.stepsLabel(), steps.stepsValueLabel()},
            {steps.pushCountLabel(), steps.pushCountValueLabel()},
            {distance.distanceLabel(), distance.distanceValueLabel()},
            {flights.flightsClimbedLabel(), flights.flightsClimbedValueLabel()},
            {workout->workoutTypeLabel(), workout->workoutValueLabel()},
        };
        // The layout must come before the baselines are read, because they are worked out from the
        // label frames. Plain pointers let the three local tiles and the shared workout tile go
        // through one loop.
        for (auto* tile : std::vector<WUView*>{&steps, &distance, &flights, workout.get()})
            tile->layoutIfNeeded();
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NEAR(baselineOf(*lines[i].first), c.title, 1e-9) << c.variant << " " << i;
            EXPECT_NEAR(baselineOf(*lines[i].second), c.value, 1e-9) << c.variant << " " << i;
        }
        EXPECT_DOUBLE_EQ(steps.stepsLabel()->font.pointSize(), c.variant == 1 ? 13 : 12);
        EXPECT_DOUBLE_EQ(steps.stepsValueLabel()->font.pointSize(), c.variant == 1 ? 28.5 : 27);
        const auto& features = steps.stepsValueLabel()->font.featureSettings();
        EXPECT_NE(std::find(features.begin(), features.end(), kLowerCaseSmallCaps), features.end());
    }
}

TEST_F(DayTotalTilesTest, TheWorkoutsNumberIsLargeAndSpacedFromItsWordsOnTheTrailingSide) {
    struct Case {
        std::string name;
        VTWorkout workout;
        WULayoutDirection direction;
        std::string shown, large;
    };
    // The space changes place with the direction: it follows the number from left to right and
    // comes before it from right to left. An open goal has no number, so its text is the same both
    // ways.
    const std::vector<Case> cases = {
        {"time, left to right",
         run(VTWorkoutGoalTypeTime, VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 30)),
         WULayoutDirection::LeftToRight, "30 min", "30"},
        {"time, right to left",
         run(VTWorkoutGoalTypeTime, VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 30)),
         WULayoutDirection::RightToLeft, " 30min", "30"},
        {"open goal", run(VTWorkoutGoalTypeOpen, std::nullopt), WULayoutDirection::LeftToRight,
         "Open", ""},
        {"open goal, right to left", run(VTWorkoutGoalTypeOpen, std::nullopt),
         WULayoutDirection::RightToLeft, "Open", ""},
    };
    for (const Case& c : cases) {
        WUView::setUserInterfaceLayoutDirection(c.direction);
        auto t = workoutTile();
        t->setWorkout(c.workout);
        ASSERT_TRUE(t->workoutValueLabel()->attributedText) << c.name;
        const JXAttributedString& goal = *t->workoutValueLabel()->attributedText;
        EXPECT_EQ(goal.string(), c.shown) << c.name;
        // Gives the place of the large digits in the shown text: 0 in "30 min" and 1 in " 30min".
        // Without a number it is npos, and every character is then expected in the small font.
        const size_t number = c.large.empty() ? std::string::npos : c.shown.find(c.large);
        const WUColor color =
            VGUIMetricColors::metricColorsForGoalTypeIdentifier(c.workout._goalType())
                .nonGradientTextColor;
        // Goes character by character so that a font run one place too long or too short is
        // caught, the space next to the number included.
        for (size_t i = 0; i < goal.length(); ++i) {
            const JXTextAttributes a = goal.attributesAtIndex(i);
            const bool inNumber =
                number != std::string::npos && i >= number && i < number + c.large.size();
            ASSERT_TRUE(a.font) << c.name << " " << i;
            EXPECT_EQ(*a.font, inNumber ? t->font() : t->smallFont()) << c.name << " " << i;
            EXPECT_EQ(a.foregroundColor, color) << c.name << " " << i;
        }
    }
}

TEST_F(DayTotalTilesTest, TheWorkoutIsNamedIndoorOnlyForATrueFlagAndUpperCased) {
    struct Case {
        uint32_t type;
        bool indoor;
        VTWorkoutSwimmingLocationType swim;
        std::string name;
    };
    // The swim has its indoor flag false and is still named by its pool, so for swimming the
    // location type decides and the flag does not make it outdoor.
    const std::vector<Case> cases = {
        {VTWorkoutActivityTypeRunning, true, VTWorkoutSwimmingLocationTypeUnknown, "INDOOR RUN"},
        {VTWorkoutActivityTypeRunning, false, VTWorkoutSwimmingLocationTypeUnknown, "OUTDOOR RUN"},
        {VTWorkoutActivityTypeSwimming, false, VTWorkoutSwimmingLocationTypePool, "POOL SWIM"},
    };
    for (const Case& c : cases) {
        auto t = workoutTile();
        VTWorkout w = run(VTWorkoutGoalTypeOpen, std::nullopt);
        w.workoutActivityType = c.type;
        w.indoorWorkout = c.indoor;
        w.swimmingLocationType = c.swim;
        t->setWorkout(w);
        EXPECT_EQ(t->workoutTypeLabel()->text, c.name);
    }
}
