/*
 * Launches the app on loaded fixtures and checks its activity page: which tiles it makes, what it
 * counts as viewed, when it reloads and what its menu presents. The fixture class puts the page in
 * a known state, and tests then call the page's own callbacks or change its inputs. Results from
 * the health store arrive later, so tests wait with settle() before reading what depends on them.
 * Tile indexes run through the whole page: 0 is the rings tile, and row r of section 1 is tile r +
 * 1. Two tests leave the page out and exercise the ring view or the launch test directly.
 */
#include "RingdialAppFixture.h"
#include "activity/app/QGVAdjustAcceptViewController.h"
#include "activity/app/RGActivityRingDetailsView.h"
#include "activity/app/RGDistanceView.h"
#include "activity/app/RGFlightsClimbedView.h"
#include "activity/app/RGRingdialNames.h"
#include "activity/app/RGStepView.h"
#include "activity/app/RGWeeklySummaryViewController.h"
#include "activity/app/RGWorkoutView.h"
#include "platform/health/VGUIUnitManager.h"
#include "platform/stats/TYClient.h"

#include <algorithm>
#include <cmath>

using namespace ringdial;
using platform::ui::JXIndexPath;
using platform::ui::Point;
using platform::ui::ZUICTileView;

namespace {

// Helpers shared by the page tests. Those that use ASSERT return void, as gtest requires, and a
// failed ASSERT leaves just the helper: the calling test runs on unless it checks for the failure
// itself.
class RingdialActivityPageTest : public RingdialAppFixture {
protected:
    void launchOnPage(const std::vector<std::string>& fixtures, bool floors = true) {
        // Floor counting, the fixtures and the explanation flag are all set before launch(), so
        // the page is built from them. With the flag set, the activity page is expected to be
        // showing as soon as launch() returns.
        WMPedometer::setFloorCountingAvailableForFixture(floors);
        for (const auto& f : fixtures)
            load(f);
        VGUISetHasPresentedRingExplanation();
        launch();
        ASSERT_TRUE(root().showingActivity());
    }
    // Walks after the fixture's workouts, so that the page is long enough to bring every
    // tile to the top.
    void addWalks(int n) {
        VTHealthStore store;
        // Walks last five minutes and start ten minutes apart: for n = 4 they start 50, 40, 30 and
        // 20 minutes ago, the last ending 15 minutes ago. From n = 6 on, a walk would end in the
        // future.
        for (int i = 0; i < n; ++i) {
            VTWorkout walk;
            walk.workoutActivityType = VTWorkout::_workoutActivityTypeFromString("walking");
            walk.startDate = platform::Clock::wallNow() - std::chrono::minutes(50 - 10 * i);
            walk.endDate = walk.startDate + std::chrono::minutes(5);
            ASSERT_TRUE(store.addWorkout(walk));
        }
    }
    // An unset list means the workouts are not reported yet, which differs from an empty one, so
    // even waiting for 0 needs the list to be there.
    void waitForWorkouts(size_t n) {
        ASSERT_TRUE(settle(
            [&] { return page().workoutsForToday() && page().workoutsForToday()->size() == n; }));
    }
    void waitForWheelchair(bool user) {
        ASSERT_TRUE(settle([&] { return page().isWheelchairUser() == user; }));
    }
    // The class of each section-1 row, as the page makes them.
    std::vector<std::string> rowClasses() {
        // Asks the page's data source methods for the rows instead of reading the view, so rows
        // that are off screen are listed too.
        std::vector<std::string> names;
        auto& view = *page().layoutView();
        const int rows = page().tiledLayoutViewNumberOfTilesInSection(view, 1);
        for (int r = 0; r < rows; ++r)
            names.push_back(page().tiledLayoutViewTileAtIndexPath(view, {1, r})->className());
        return names;
    }
    // A drag of the page released over a tile.
    void dragTo(int index) {
        // Only the end-of-drag callback is sent, with no velocity; the view itself is not scrolled
        // here. Tile 0 is as tall as the view and the others are tileSize() tall, so tile 3 starts
        // at the view's height plus two tile heights.
        auto& view = *page().layoutView();
        Point target{
            0, index == 0 ? 0 : view.frame().size.height + (index - 1) * page().tileSize().height};
        page().scrollViewWillEndDragging(view, {0, 0}, &target);
    }
    // Tests compare this count before and after a step, so views counted earlier do not matter.
    static int64_t count(const std::string& key) { return TYClientCopyValueForScalarKey(key); }
    // Sets only the energy, its goal (both in kilocalories) and the day index. Each call makes a
    // new object, which matters because the page treats being given the same object again
    // differently.
    static RGSummary summary(double energy, double goal, int64_t day) {
        auto s = std::make_shared<VTActivitySummary>();
        s->setActiveEnergyBurned(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), energy));
        s->setActiveEnergyBurnedGoal(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), goal));
        s->_setActivitySummaryIndex(day);
        return s;
    }
};

const std::string kData = "com.velbin.Ringdial.viewed.data";
const std::string kWorkouts = "com.velbin.Ringdial.viewed.workouts";

} // namespace

TEST_F(RingdialActivityPageTest, RowsFollowTheWheelchairAndFloorCounting) {
    struct Case {
        const char* name;
        std::vector<std::string> fixtures;
        bool floors;
        // The section 1 rows expected ahead of the workouts.
        std::vector<std::string> rows;
        // The analytics key the first workout's tile counts under ("" none).
        std::string firstWorkoutKey;
    };
    const std::string d = "RGActivityRingDetailsView", c = "RGDetailChartView",
                      h = "RGDetailActiveHoursChartView", st = "RGStepView", di = "RGDistanceView",
                      fl = "RGFlightsClimbedView", w = "RGWorkoutView";
    const std::vector<Case> cases = {
        {"walker", {"walker", "workouts"}, true, {d, d, d, c, c, h, st, di, fl}, kWorkouts},
        {"no floor counting", {"walker", "workouts"}, false, {d, d, d, c, c, h, st, di}, kData},
        // Keyed by index: the wheelchair user's first workout counts as data.
        {"wheelchair user", {"wheelchair-user", "workouts"}, true, {d, d, d, c, c, h, st}, kData},
    };
    for (const Case& k : cases) {
        launchOnPage(k.fixtures, k.floors);
        addWalks(4);
        // Both waits come before the rows are read, because the row list depends on the wheelchair
        // setting and on the workouts.
        waitForWheelchair(k.name == std::string("wheelchair user"));
        waitForWorkouts(6);
        auto rows = k.rows;
        // The fixture's two workouts and the four added walks make six workout rows.
        rows.insert(rows.end(), 6, w);
        EXPECT_EQ(rowClasses(), rows) << k.name;
        EXPECT_EQ(page().firstWorkoutRow(), int(k.rows.size())) << k.name;
        // Row r is tile r + 1. The walker's nine rows put the first workout at tile 10, which
        // counts as workouts; without floor counting it is tile 9 and for the wheelchair user tile
        // 8, both counted as data.
        const int firstWorkoutIndex = int(k.rows.size()) + 1;
        const int64_t before = count(k.firstWorkoutKey);
        dragTo(firstWorkoutIndex);
        EXPECT_EQ(count(k.firstWorkoutKey), before + 1) << k.name;
        // The next case launches again with other fixtures, so this app is ended and the root
        // replaced first.
        quit();
        freshRoot();
    }
}

TEST_F(RingdialActivityPageTest, PageViewsAreCountedOncePerStayAndAgainAfterReappearing) {
    launchOnPage({"walker", "workouts"});
    addWalks(4);
    waitForWorkouts(6);
    struct Case {
        int index;
        std::string key;
        int64_t added;
    };
    // The cases share one page and their order matters: the second adds nothing because the first
    // has just reported the same tile.
    const std::vector<Case> cases = {
        {0, "com.velbin.Ringdial.viewed.rings", 1},
        {0, "com.velbin.Ringdial.viewed.rings", 0}, // the same tile again
        {2, "com.velbin.Ringdial.viewed.rings.details", 1},
        {5, "com.velbin.Ringdial.viewed.graph", 1},
        {8, kData, 1},
        {10, kWorkouts, 1},
        {11, kWorkouts, 0}, // no key past 10
    };
    for (const Case& c : cases) {
        const int64_t before = count(c.key);
        dragTo(c.index);
        EXPECT_EQ(count(c.key) - before, c.added) << c.index;
        // The page is remembered even when nothing was counted, as for tile 11.
        EXPECT_EQ(page().lastReportedPage(), c.index);
    }
    page().viewDidDisappear(false);
    EXPECT_EQ(page().lastReportedPage(), RGActivityTiledViewController::kNoReportedPage);
    // Tile 10 was already counted before the page disappeared. Of these three drags only the one
    // to 10 has a key, so the difference of 1 shows it being counted again.
    const int64_t before = count(kWorkouts);
    dragTo(11);
    dragTo(10);
    dragTo(11);
    EXPECT_EQ(count(kWorkouts) - before, 1);
}

TEST_F(RingdialActivityPageTest, SummariesReloadTheTilesAsTheirDayAndObjectSay) {
    launchOnPage({"walker", "workouts"});
    waitForWorkouts(2);
    const auto today = page().lastActivitySummary();
    // Looks the tile up at each use, so a tile replaced by a reload is not read through an old
    // pointer.
    auto detail = [&] { return tileAt<RGActivityRingDetailsView>(1); };
    ASSERT_TRUE(detail());
    EXPECT_EQ(detail()->value(), 220);
    EXPECT_EQ(detail()->goal(), 400);
    // 220 of 400 kilocalories is 0.55.
    EXPECT_DOUBLE_EQ(detail()->percentage(), 0.55);

    // The same object: animated it reloads nothing, unanimated it does.
    page().updateActivitySummary(today, false);
    EXPECT_FALSE(detail()->animated());
    page().updateActivitySummary(today, true);
    EXPECT_FALSE(detail()->animated()) << "reloaded with the same summary, animated";
    page().updateActivitySummary(today, false);
    EXPECT_FALSE(detail()->animated());

    // A negative fraction: 0 on the detail tile, unchanged to the rings.
    auto negative = summary(-40, 400, today->_activitySummaryIndex());
    page().updateActivitySummary(negative, false);
    EXPECT_EQ(detail()->percentage(), 0);
    EXPECT_EQ(detail()->value(), -40);
    auto rings = tileAt<RGThreeRingView>(0);
    ASSERT_TRUE(rings);
    EXPECT_DOUBLE_EQ(rings->percentageActiveEnergy(), -0.1);

    // A new day drops the workouts until the provider reports that day.
    page().updateActivitySummary(summary(10, 400, today->_activitySummaryIndex() + 1), true);
    // Read before settling, while the new day's workouts are still unreported. The nine rows left
    // are the walker's rows without any workouts.
    EXPECT_FALSE(page().workoutsForToday());
    EXPECT_EQ(page().tiledLayoutViewNumberOfTilesInSection(*page().layoutView(), 1), 9);
    ASSERT_TRUE(settle([&] { return page().workoutsForToday().has_value(); }));
    // The provider has now answered for the new day: the list is there but has nothing in it.
    EXPECT_TRUE(page().workoutsForToday()->empty());
    // A null summary is ignored, so the last one stays the 10 kilocalorie summary given above.
    page().updateActivitySummary(nullptr, false);
    EXPECT_EQ(page().lastActivitySummary()->activeEnergyBurned().doubleValueForUnit(
                  VTUnit::kilocalorieUnit()),
              10);
}

TEST_F(RingdialActivityPageTest, TheRingsWaitForAllThreeFractionsAndDrawZerosAtOnce) {
    struct Case {
        std::vector<double> fractions; // given one by one, animated
        bool drawn;
        bool animating;
    };
    const std::vector<Case> cases = {
        {{0.5}, false, false},
        {{0.5, 0.2}, false, false},
        {{0.5, 0.2, 0.9}, true, true},
        {{0, 0, 0}, true, false},
    };
    for (const Case& c : cases) {
        // A new view for each case, so no fraction carries over from the one before. Fractions
        // missing from the list are never set, which is not the same as being set to 0.
        RGThreeRingView rings;
        if (c.fractions.size() > 0)
            rings.setPercentageActiveEnergy(c.fractions[0], true);
        if (c.fractions.size() > 1)
            rings.setPercentageBriskMinutes(c.fractions[1], true);
        if (c.fractions.size() > 2)
            rings.setPercentageActiveHours(c.fractions[2], true);
        const auto& group = *rings.ringsView()->ringGroups().front();
        // Ring 0 holds the not-given mark until the third fraction arrives, even though its own
        // was set first.
        EXPECT_EQ(group.percentageOfRing(0) != RGThreeRingView::kNotGiven, c.drawn)
            << c.fractions.size();
        if (c.drawn) {
            EXPECT_FLOAT_EQ(group.percentageOfRing(2), c.fractions[2]);
            // Read straight after setting: while an animation runs, the presented value still
            // differs from the target. With three zeros there is nothing to animate, so the two
            // are equal.
            EXPECT_EQ(group.presentationPercentage(0) != group.percentageOfRing(0), c.animating);
        }
    }
    // The first drawing of the process ends the launch test, once.
    const auto traces = platform::app::recordedTraceCodes();
    // Two of the cases above draw their rings, yet the trace is recorded once.
    EXPECT_EQ(std::count(traces.begin(), traces.end(), kTraceRingsDrawn), 1);
}

TEST_F(RingdialActivityPageTest, TheLaunchTestLastsUntilTheRingsAreDrawn) {
    load("walker");
    VGUISetHasPresentedRingExplanation();
    // The app is built by hand instead of through launchOnPage(), because the launch test has to
    // be started before launch().
    app_ = std::make_unique<RGRingkeeperApplication>();
    EXPECT_TRUE(app_->runTest(app_->_launchTestName()));
    EXPECT_EQ(app_->testEvents().back().detail, "RingsDisplayedAfterLaunch");
    // Still running, since nothing has been launched or drawn yet.
    EXPECT_TRUE(app_->isRunningTest(app_->_launchTestName()));
    delegate_ = std::make_shared<RGRingdialDelegate>();
    app_->setDelegate(delegate_);
    app_->launch();
    ASSERT_TRUE(settle([&] { return !app_->isRunningTest(app_->_launchTestName()); }));
    EXPECT_EQ(app_->testEvents().back().what, "finished");
}

TEST_F(RingdialActivityPageTest, ScrollingToATileAndTheUnitChange) {
    launchOnPage({"walker", "workouts"});
    waitForWorkouts(2);
    auto& view = *page().layoutView();
    page().scrollToIndex(7, false);
    // The view's height for tile 0 and six tile heights for tiles 1 to 6 lie above tile 7.
    EXPECT_EQ(view.contentOffset().y, view.frame().size.height + 6 * page().tileSize().height);
    page().scrollToIndex(0, false);
    EXPECT_EQ(view.contentOffset().y, 0);

    // The energy unit: the move detail (tile 1) and, for walkers, tile 8 are given anew.
    auto distance = tileAt<RGDistanceView>(8);
    ASSERT_TRUE(distance);
    // A deliberately wrong distance of 1 metre: finding 4300 again below proves that the page gave
    // this same tile its value anew.
    distance->setDistance(VTQuantity::quantityWithUnit(VTUnit::meterUnit(), 1));
    ASSERT_TRUE(VGUISharedApplication().unitManager()->setUserActiveEnergyBurnedUnit(
        VTUnit::kilojouleUnit()));
    page()._unitPreferencesDidChange();
    // Converted energies are rounded down: 220 kcal is 920.48 kJ and shows as 920, 400 kcal is
    // 1673.6 kJ and shows as 1673.
    EXPECT_DOUBLE_EQ(page().currentEnergyInUserUnit(), std::floor(220 * 4.184));
    EXPECT_DOUBLE_EQ(page().goalEnergyInUserUnit(), std::floor(400 * 4.184));
    // Finishes any pending layout before the tiles are read.
    view.layoutIfNeeded();
    EXPECT_EQ(distance->distance()->doubleValueForUnit(VTUnit::meterUnit()), 4300);
    EXPECT_EQ(tileAt<RGActivityRingDetailsView>(1)->value(), std::floor(220 * 4.184));
}

TEST_F(RingdialActivityPageTest, TheMenuOpensTheWeekAndTheGoalEditorButNotInStoreDemoMode) {
    launchOnPage({"walker"});
    auto menu = page().actionController();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actionItems().size(), 2u);
    EXPECT_EQ(menu->actionItems()[0]->title(), "Weekly Summary");
    EXPECT_EQ(menu->actionItems()[1]->title(), "Change Move Goal");
    // The weekly info arrives later, and the week's controller is expected to have it as soon as
    // it is presented.
    ASSERT_TRUE(settle([&] { return page().latestWeeklySummaryInfo().has_value(); }));
    menu->choose(0);
    auto week =
        std::dynamic_pointer_cast<RGWeeklySummaryViewController>(page().presentedViewController());
    ASSERT_TRUE(week);
    EXPECT_TRUE(week->weeklySummaryInfo());
    // Dismissed first, or the wait below could be met by the week's controller instead of the
    // editor.
    page().dismissViewControllerAnimated(false);
    menu->choose(1);
    ASSERT_TRUE(settle([&] { return page().presentedViewController() != nullptr; }));
    auto editor =
        std::dynamic_pointer_cast<QGVAdjustAcceptViewController>(page().presentedViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isForGoalAdjustment());
    ASSERT_TRUE(editor->weeklyGoal());
    // The editor starts from the goal of 400 in the walker's summary.
    EXPECT_EQ(editor->weeklyGoal()->doubleValueForUnit(VTUnit::kilocalorieUnit()), 400);

    app_->isRunningInStoreDemoMode = true;
    EXPECT_FALSE(page().canProvideActionController());
    EXPECT_FALSE(page().actionController());
}

TEST_F(RingdialActivityPageTest, ChartsAreMadeOnceAndRedrawnOnlyForNewStatistics) {
    launchOnPage({"walker"});
    // Null while tile 4 is missing or is not a detail chart, so the waits below test it before
    // using it.
    auto move = [&] {
        return std::dynamic_pointer_cast<RGDetailChartView>(tileAt<ZUICTileView>(4));
    };
    ASSERT_TRUE(settle([&] { return move() && move()->chart()->graphData(); }));
    const auto made = page().moveChartView();
    EXPECT_EQ(move(), made);
    EXPECT_EQ(made->chart()->defaultMaximumYValue(), 200);
    EXPECT_EQ(made->chart()->chartUnit(), VTUnit::kilocalorieUnit());
    auto exercise = std::dynamic_pointer_cast<RGDetailChartView>(tileAt<ZUICTileView>(5));
    ASSERT_TRUE(exercise);
    EXPECT_EQ(exercise->chart()->defaultMaximumYValue(), 30);
    // Of the two charts, only the exercise one accumulates fractional values.
    EXPECT_TRUE(exercise->chart()->accumulateFracationalValues());
    EXPECT_FALSE(made->chart()->accumulateFracationalValues());
    const auto stand = tileAt<ZUICTileView>(6);
    EXPECT_EQ(stand->className(), "RGDetailActiveHoursChartView");

    // Taken once the first data is drawn, so later redraws show as a rise in this number.
    const int updates = made->graphDataUpdates();
    page().layoutView()->reloadData();
    EXPECT_EQ(move(), made) << "kept, not dequeued";
    EXPECT_EQ(made->graphDataUpdates(), updates) << "the same statistics drawn again";
    {
        VTHealthStore store;
        // A new 30 kilocalorie sample changes the energy statistics, which must lead to a redraw.
        ASSERT_TRUE(store.addSample(VTQuantityKind::ActiveEnergyBurned,
                                    VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 30),
                                    platform::Clock::wallNow()));
    }
    // Counts on the chart held since the start, so the new data has to reach that same object and
    // not a replacement.
    ASSERT_TRUE(settle([&] { return move() && made->graphDataUpdates() > updates; }));
}
