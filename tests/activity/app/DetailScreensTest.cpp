/*
 * Runs the whole app on stored fixtures and checks the lower tiles of the activity page, partly
 * against golden images and partly by reading the charts' data points. Each picture follows the
 * same path: set the variant and direction, load the data, launch, wait for the statistics,
 * scroll, let movement end, then render. The order matters because statistics arrive after launch
 * and can still move the tiles. Tests that go through several cases quit and take a fresh root
 * after each one, so data from one case does not reach the next.
 */
#include "RingdialAppFixture.h"
#include "activity/app/RGActivityTiledViewController.h"
#include "activity/app/RGDetailActiveHoursChartView.h"
#include "activity/app/RGDetailChartView.h"
#include "activity/app/RGRingkeeperActualRootViewController.h"
#include "activity/app/RGRingkeeperRootViewController.h"
#include "platform/ui/WUImage.h"
#include "tests/support/GoldenImage.h"

namespace {

// The ring detail tiles and the day charts of the activity page.
class RingdialDetailScreensTest : public RingdialAppFixture {
protected:
    // The picture goes through a PNG file and is read back at scale 2 before the comparison. A
    // failed ASSERT here leaves only this helper, so the calling test goes on to its next step.
    void shoot(const std::string& name) {
        const std::string path = ::testing::TempDir() + "/" + name + ".png";
        ASSERT_TRUE(driver_->renderPNG(path));
        auto image = platform::ui::WUImage::fromPNG(path, 2);
        ASSERT_TRUE(image);
        EXPECT_TRUE(testsupport::matchesGolden(*image, name));
    }
    void showPage(int variant, bool rtl, const std::vector<std::string>& fixtures) {
        // Variant, direction, fixtures and the ring explanation flag are all in place before
        // launch, so the first layout is already made with them.
        platform::ui::WUScreen::setDeviceVariant(variant);
        platform::ui::WUView::setUserInterfaceLayoutDirection(
            rtl ? platform::ui::WULayoutDirection::RightToLeft
                : platform::ui::WULayoutDirection::LeftToRight);
        for (const auto& f : fixtures)
            load(f);
        VGUISetHasPresentedRingExplanation();
        launch();
        // The day's statistics come on their own: once they are in, the tiles stay put.
        ASSERT_TRUE(settle([&] {
            auto chart = tileAt<ringdial::RGDetailChartView>(4);
            return chart && chart->chart()->graphData();
        }));
        driver_->advance(2); // the rings' fill has ended
    }
    // A run aimed at half an hour and an indoor walk with no goal, this morning.
    static void addWorkouts() {
        VTHealthStore store;
        VTWorkout run;
        run.workoutActivityType = VTWorkoutActivityTypeRunning;
        run.goalType = VTWorkoutGoalTypeTime;
        run.goal = VTQuantity::quantityWithUnit(VTUnit::minuteUnit(), 30);
        VTWorkout walk;
        walk.workoutActivityType = VTWorkoutActivityTypeWalking;
        walk.indoorWorkout = true;
        int hour = 8;
        for (VTWorkout* w : {&run, &walk}) {
            // The run starts 13 - 8 = 5 hours before now and the walk 13 - 9 = 4 hours before.
            // Each lasts half an hour, so they do not overlap and the run comes first.
            w->startDate = platform::Clock::wallNow() - std::chrono::hours(13 - hour++);
            w->endDate = w->startDate + std::chrono::minutes(30);
            ASSERT_TRUE(store.addWorkout(*w));
        }
    }
    // The page at rest with the tile at `index` on top.
    void scrollTo(int index) {
        // The jump is not animated; the 2 seconds let whatever it set going come to rest before a
        // picture is taken.
        page().scrollToIndex(index, false);
        driver_->advance(2);
    }
};

} // namespace

TEST_F(RingdialDetailScreensTest, TheRingDetailTiles) {
    struct Case {
        int variant;
        bool rtl;
        std::vector<std::string> fixtures;
        std::string golden;
    };
    const std::vector<Case> cases = {
        {0, false, {"walker"}, "ringdial-details-0"},
        {1, false, {"walker"}, "ringdial-details-1"},
        {0, false, {"wheelchair-user"}, "ringdial-details-wheelchair-0"},
        {1, false, {"wheelchair-user"}, "ringdial-details-wheelchair-1"},
        {0, true, {"walker"}, "ringdial-details-rtl-0"},
        {1, true, {"walker"}, "ringdial-details-rtl-1"},
    };
    for (const Case& c : cases) {
        showPage(c.variant, c.rtl, c.fixtures);
        scrollTo(1);
        shoot(c.golden);
        // The app is closed before its root is replaced, and the next case then loads its fixture
        // into an empty one.
        quit();
        freshRoot();
    }
}

TEST_F(RingdialDetailScreensTest, TheDayChartsOfAWalker) {
    for (int variant : {0, 1}) {
        showPage(variant, false, {"walker"});
        scrollTo(4);
        // The current hour's bar at a fixed point of its pulse.
        driver_->advance(0.75 + 0.75);
        shoot("ringdial-charts-" + std::to_string(variant));
        quit();
        freshRoot();
    }
}

TEST_F(RingdialDetailScreensTest, TheChartsDrawTheWalkersDayFromTheStore) {
    showPage(0, false, {"walker"});
    auto stand = tileAt<ringdial::RGDetailActiveHoursChartView>(6);
    ASSERT_TRUE(stand);
    auto& chart = stand->activeHoursChart();
    auto& view = *chart.chart();
    const int points = chart.chartNumberOfDataPointsForSeriesAtIndex(view, 0);
    // Hours 0 to 13 make 14 points, the current hour included.
    EXPECT_EQ(points, 14) << "one an hour up to 13:00";
    int bars = 0;
    // The comparison adds 1 for a full bar and 0 otherwise.
    for (int i = 0; i < points; ++i)
        bars += chart.chartDataPointAtIndex(view, i, 0).yValue() == 1;
    EXPECT_EQ(bars, 7) << "the hours stood";
    EXPECT_FALSE(stand->shouldAnimateOverlay()) << "the current hour is in the store";

    for (int index : {4, 5}) {
        auto tile = tileAt<ringdial::RGDetailChartView>(index);
        ASSERT_TRUE(tile);
        const auto& buckets = tile->chart()->dataPoints();
        EXPECT_EQ(buckets.size(), 48u) << index;
        double total = 0;
        for (const auto& p : buckets)
            total += p.yValue();
        // Bars are whole numbers, so 48 buckets that each drop a fraction can lose almost 48
        // between them; tile 4 is allowed that much around 220. Tile 5 must come within 1 of 18,
        // which leaves no room for such a loss.
        EXPECT_NEAR(total, index == 4 ? 220 : 18, index == 4 ? 48 : 1) << index;
    }
}

TEST_F(RingdialDetailScreensTest, TheDayTotalTiles) {
    constexpr int kStepsTile = 7;
    struct Case {
        int variant;
        bool rtl;
        std::vector<std::string> fixtures;
        std::string golden;
    };
    const std::vector<Case> cases = {
        {0, false, {"walker"}, "ringdial-totals-0"},
        {1, false, {"walker"}, "ringdial-totals-1"},
        {0, false, {"wheelchair-user"}, "ringdial-totals-wheelchair-0"},
        {1, false, {"wheelchair-user"}, "ringdial-totals-wheelchair-1"},
        {0, true, {"walker"}, "ringdial-totals-rtl-0"},
        {1, true, {"walker"}, "ringdial-totals-rtl-1"},
    };
    for (const Case& c : cases) {
        const bool walker = c.fixtures.front() == "walker";
        // The workouts go into the store before the launch, so the page finds them when it first
        // reads the day.
        if (walker)
            addWorkouts();
        showPage(c.variant, c.rtl, c.fixtures);
        scrollTo(kStepsTile);
        shoot(c.golden);
        // The walker's two workouts below the flights.
        if (walker) {
            // Workouts reach the page on their own, after the statistics showPage waited for.
            // Scrolling sooner could aim at a tile that is not there yet.
            ASSERT_TRUE(settle([&] {
                return page().workoutsForToday() && page().workoutsForToday()->size() == 2;
            }));
            // The workouts come after steps, distance and flights, so the first of them is tile
            // 10.
            scrollTo(kStepsTile + 3);
            shoot(c.golden + "-workouts");
        }
        quit();
        freshRoot();
    }
}
