/*
 * Drives the app delegate through launches, backgrounding, URLs, voice requests, snapshots and
 * test hooks, then checks what ends up in the window, the log and the delegate's own state. Data
 * and stored switches that steer the first screen are put in place before launch(), because the
 * launch decides from them. Summaries arrive asynchronously, so results are read only after
 * settling, draining the main queue or waiting for nextSummary(). Time moves by a clock the tests
 * advance themselves, which is why offsets and dates can be compared exactly. Where a test
 * launches again, quit() and freshRoot() come in between, since the switches outlast a single run.
 */
#include "RingdialAppFixture.h"
#include "activity/app/RGActivityRingDetailsView.h"
#include "activity/app/RGRingdialNames.h"
#include "platform/app/OTShowActivityRequest.h"
#include "platform/health/RQClient.h"
#include "platform/health/VGUIUnitManager.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/notify/Notify.h"
#include "platform/ui/WUImageView.h"

#include <algorithm>
#include <cmath>

using namespace ringdial;
using platform::app::OTShowActivityRequest;
using platform::app::OTTask;
using platform::app::ZUICSnapshotContext;

namespace {

// The launch steps, driver and clock come from the fixture. What is added here turns expected
// results into numbers and supplies a request of the wrong kind.
class RingdialShellTest : public RingdialAppFixture {
protected:
    // Kilocalories in the delegate's last summary. It dereferences that summary, so it may be
    // called only once one has arrived.
    double energy() const {
        return delegate_->lastActivitySummary()->activeEnergyBurned().doubleValueForUnit(
            VTUnit::kilocalorieUnit());
    }
    // Where scrolling to a tile puts the page's offset.
    double yOf(int index, RingdialAppFixture&) {
        // Tile 0 takes a full page height and the later ones a tile height each. With a page of
        // 200 and tiles of 100, tile 7 would start at 200 + 6 * 100 = 800.
        auto& v = page();
        return index == 0 ? 0
                          : v.layoutView()->frame().size.height + (index - 1) * v.tileSize().height;
    }
    // A request of another kind than showing activity.
    class OtherRequest : public platform::app::OTRequest {
    public:
        // Neither this type nor its name matches a show-activity request, so the handler has to
        // leave the task uncompleted.
        std::string className() const override { return "OTStartWorkoutRequest"; }
    };
};

} // namespace

TEST_F(RingdialShellTest, LaunchHoldsTheAssertionUntilTheFirstDecisionAndTakesItsStepsInOrder) {
    load("walker");
    VGUISetHasPresentedRingExplanation();
    // Passing false returns while the first summary is still pending, which the checks on the held
    // assertion depend on.
    launch(false);
    EXPECT_TRUE(delegate_->isHoldingActivatingAssertion()) << "released before any summary";
    // The activity root is already in the window before any decision has been taken.
    EXPECT_EQ(windowRoot(), delegate_->activityRoot().get());
    EXPECT_EQ(platform::app::recordedTraceCodes().front(), kTraceDidFinishLaunching);
    const auto intervals =
        delegate_->model()->currentActivitySummaryQueryCollectionIntervalOverrides();
    EXPECT_EQ(intervals,
              (std::map<std::string, double>{{"VTQuantityTypeIdentifierActiveEnergyBurned", 60},
                                             {"VTQuantityTypeIdentifierDistanceWalkingRunning", 60},
                                             {"VTQuantityTypeIdentifierFlightsClimbed", 60},
                                             {"VTQuantityTypeIdentifierPushCount", 60},
                                             {"VTQuantityTypeIdentifierStepCount", 60}}));
    // Fatal on purpose: the next line dereferences the summary.
    ASSERT_TRUE(settle([&] { return delegate_->lastActivitySummary() != nullptr; }));
    EXPECT_FALSE(delegate_->lastActivitySummary()->_isDataLoading()) << "a placeholder was applied";
    EXPECT_FALSE(delegate_->isHoldingActivatingAssertion());
    EXPECT_EQ(lines().front(),
              "[Ringkeeper] Taking Activating Assertion to prevent premature snapshot");
    EXPECT_TRUE(pages().isViewLoaded());

    // The privacy notification runs the decision again: here it finds tracking turned off.
    quit();
    // A fresh root also forgets that the explanation was presented, so after tracking comes back
    // on only the window's root is compared, not which screen it shows.
    freshRoot();
    load("walker");
    VGUISetFitnessTrackingEnabled(false);
    launch();
    EXPECT_EQ(windowRoot(), delegate_->disabledScreen().get());
    VGUISetFitnessTrackingEnabled(true);
    notify_post(kVTRinglorePrivacyPreferencesChangedNotification);
    ASSERT_TRUE(settle([&] { return windowRoot() == delegate_->activityRoot().get(); }));
    EXPECT_TRUE(logged("Privacy preferences changed, updating UI"));
}

TEST_F(RingdialShellTest, DemoModeShowsTheStaticRingsAndBuildsNothingElse) {
    // Must be set before launching. The delegate then has no model, health store or activity root,
    // so the time change and the URL further down arrive with none of these to act on.
    setDefault(kEnableSlidecastModeKey, true);
    launch();
    EXPECT_FALSE(delegate_->model());
    EXPECT_FALSE(delegate_->healthStore());
    EXPECT_FALSE(delegate_->isHoldingActivatingAssertion());
    EXPECT_FALSE(delegate_->activityRoot());
    ASSERT_TRUE(windowRoot());
    EXPECT_EQ(windowRoot()->title, "Activity");
    EXPECT_TRUE(driver_->findView("WUImageView"));
    EXPECT_TRUE(platform::app::recordedTraceCodes().empty());
    app_->postSignificantTimeChange();
    EXPECT_TRUE(logged("[Ringkeeper] Ignoring significant time change event due to preference."));
    EXPECT_TRUE(driver_->openURL("ringdial://steps"));
}

// Tracking is looked at first: when it is off, neither a needed explanation nor a zero goal
// matters. With tracking on, either of those leads to getting started, and only the zero goal adds
// the goal set-up.
TEST_F(RingdialShellTest, TheRootFlowFollowsTrackingTheExplanationAndTheGoal) {
    enum Screen { Disabled, GettingStarted, Activity };
    struct Case {
        const char* name;
        bool tracking;
        bool explanationPresented;
        const char* fixture;
        Screen screen;
        bool goalSetup;
    };
    const std::vector<Case> cases = {
        {"tracking off", false, true, "walker", Disabled, false},
        {"tracking off, new wearer", false, false, "new-wearer", Disabled, false},
        {"explanation needed", true, false, "walker", GettingStarted, false},
        {"zero goal", true, true, "new-wearer", GettingStarted, true},
        {"zero goal, explanation needed", true, false, "new-wearer", GettingStarted, true},
        {"all set", true, true, "walker", Activity, false},
    };
    for (const Case& c : cases) {
        // Each case needs its own root because the explanation switch is only ever set here, never
        // cleared. Without this, "explanation needed" would inherit the presented state from an
        // earlier case.
        freshRoot();
        load(c.fixture);
        VGUISetFitnessTrackingEnabled(c.tracking);
        if (c.explanationPresented)
            VGUISetHasPresentedRingExplanation();
        launch();
        switch (c.screen) {
        case Disabled:
            EXPECT_EQ(windowRoot(), delegate_->disabledScreen().get()) << c.name;
            EXPECT_EQ(delegate_->disabledScreen()->appName(), "Activity") << c.name;
            EXPECT_EQ(delegate_->disabledScreen()->disabledReason(), 0) << c.name;
            break;
        case GettingStarted:
            EXPECT_EQ(windowRoot(), delegate_->activityRoot().get()) << c.name;
            EXPECT_TRUE(root().showingGettingStarted()) << c.name;
            EXPECT_EQ(root().shouldShowGoalSetup(), c.goalSetup) << c.name;
            break;
        case Activity:
            EXPECT_EQ(windowRoot(), delegate_->activityRoot().get()) << c.name;
            EXPECT_TRUE(root().showingActivity()) << c.name;
            break;
        }
        // Holds for the disabled screen too: the summary is stored and the assertion released
        // whichever screen was chosen.
        EXPECT_TRUE(delegate_->lastActivitySummary()) << c.name << ": kept on every path";
        EXPECT_FALSE(delegate_->isHoldingActivatingAssertion()) << c.name;
        quit();
    }
}

// The delegate keeps its own answers to both questions. They can change from "explanation needed"
// to "not needed" and from tracking off to on while it runs, but not back.
TEST_F(RingdialShellTest, TrackingAndTheExplanationOnlyMoveOneWay) {
    load("walker");
    launch();
    ASSERT_TRUE(root().showingGettingStarted());
    // Presented meanwhile: the next decision looks again and shows the pages.
    VGUISetHasPresentedRingExplanation();
    // The same summary is passed in again; it is the decision being repeated that matters, not new
    // data.
    delegate_->_updateUIForNewActivitySummary(delegate_->lastActivitySummary());
    EXPECT_TRUE(root().showingActivity());
    EXPECT_FALSE(delegate_->needsActivityRingExplanation());
    // Tracking turned off while the app runs changes nothing until the next launch.
    VGUISetFitnessTrackingEnabled(false);
    delegate_->_updateUIForNewActivitySummary(delegate_->lastActivitySummary());
    EXPECT_EQ(windowRoot(), delegate_->activityRoot().get());
    EXPECT_TRUE(delegate_->isFitnessTrackingEnabled());
    // Switches that now read "explanation needed": once answered, it is not asked again.
    freshRoot();
    // Proves that the stored switches really ask for the explanation again, so the activity screen
    // below can only come from the delegate's remembered answer.
    ASSERT_TRUE(VGUINeedsActivityRingExplanation());
    delegate_->_updateUIForNewActivitySummary(delegate_->lastActivitySummary());
    EXPECT_TRUE(root().showingActivity());
}

TEST_F(RingdialShellTest, InTheBackgroundANewSummaryIsKeptButThePagesGetNothing) {
    load("walker");
    VGUISetHasPresentedRingExplanation();
    launch();
    // Keeps the very object the page holds, so the later comparison shows that it was not
    // replaced, even by one with equal values.
    const auto shown = page().lastActivitySummary();
    ASSERT_TRUE(shown);
    driver_->background();
    {
        // The inner scope closes this store before the wait for the summary that its sample brings
        // about.
        VTHealthStore store;
        ASSERT_TRUE(store.addSample(VTQuantityKind::ActiveEnergyBurned,
                                    VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 30),
                                    platform::Clock::wallNow()));
    }
    ASSERT_TRUE(nextSummary());
    // The walker's 220 kilocalories plus the 30 just added. The delegate has the new total while
    // the page still holds the old summary.
    EXPECT_DOUBLE_EQ(energy(), 250);
    EXPECT_EQ(page().lastActivitySummary(), shown);
    EXPECT_TRUE(logged("App is backgrounded, not updating UI for current summary"));
}

TEST_F(RingdialShellTest, URLsAreAnsweredByHost) {
    load("walker");
    load("workouts");
    VGUISetHasPresentedRingExplanation();
    launch();
    // An unset value means that today's workouts have not been read yet. Waiting keeps their
    // arrival from changing the page while offsets are being compared.
    ASSERT_TRUE(settle([&] { return page().workoutsForToday().has_value(); }));
    struct Case {
        std::string url;
        std::optional<std::string> callback; // after the URL
        std::optional<int> index;            // where the own page lands, unanimated
    };
    const std::vector<Case> cases = {
        {"ringdial://setup?other=1&callback-app=stridelog", "StridelogApp://", {}},
        {"ringdial://setup?callback-app=elsewhere", {}, {}},
        {"ringdial://setup?callback-app", {}, {}},
        {"ringdial://setup", {}, {}},
        {"ringdial://overview", {}, 0},
        {"ringdial://steps", {}, 7},
        {"ringdial://friends/7", {}, {}},
        {"ringdial://", {}, {}},
    };
    for (const Case& c : cases) {
        delegate_->didCompleteSetup(); // clears any callback
        // Starting from the friends page and from offset 50 makes both outcomes visible: a handled
        // host lands on page 0 at offset 0 or at tile 7, while an ignored one leaves 1 and 50 as
        // they were.
        pages().setPage(1);            // the friends page in front
        page().layoutView()->setContentOffset({0, 50});
        // True is expected for unknown and empty hosts as well, so the return value does not tell
        // whether anything was done.
        EXPECT_TRUE(driver_->openURL(c.url)) << c.url;
        EXPECT_EQ(delegate_->setupCallbackURLString(), c.callback) << c.url;
        if (c.index) {
            EXPECT_EQ(pages().lastPage(), 0u) << c.url;
            EXPECT_EQ(page().layoutView()->contentOffset().y, yOf(*c.index, *this)) << c.url;
            EXPECT_FALSE(page().layoutView()->isScrollAnimating()) << c.url;
        } else {
            EXPECT_EQ(pages().lastPage(), 1u) << c.url;
            EXPECT_EQ(page().layoutView()->contentOffset().y, 50) << c.url;
        }
    }
    // Set-up's end opens the callback once, then shows the pages.
    driver_->openURL("ringdial://setup?callback-app=stridelog");
    // Counted only now because the loop has already opened a callback: the first case set one and
    // the second case's didCompleteSetup() used it up. Two calls follow, yet the total may grow by
    // just one.
    const size_t opened = app_->openedURLs().size();
    delegate_->didCompleteSetup();
    delegate_->didCompleteSetup();
    ASSERT_EQ(app_->openedURLs().size(), opened + 1);
    EXPECT_EQ(app_->openedURLs().back(), "StridelogApp://");
    EXPECT_TRUE(root().showingActivity());
}

// The explanation is not marked as presented, so the app starts on getting started. That gives the
// first case its "not on the pages" state, and it has to stay first because presentActivity() is
// not undone between cases.
TEST_F(RingdialShellTest, TheVoiceRequestShowsStepsOrTheMoveDetailOnlyOnThePages) {
    load("walker");
    load("workouts");
    launch();
    struct Case {
        std::shared_ptr<platform::app::OTRequest> request;
        bool onPages;
        std::optional<int> index; // none: left uncompleted
    };
    // Only the pair 1, 0 leads to tile 7. Changing either number, as in 1, 2 or 0, 0, leads to
    // tile 1.
    const std::vector<Case> cases = {
        {std::make_shared<OTShowActivityRequest>(1, 0), false, {}},
        {std::make_shared<OTShowActivityRequest>(1, 0), true, 7},
        {std::make_shared<OTShowActivityRequest>(1, 2), true, 1},
        {std::make_shared<OTShowActivityRequest>(0, 0), true, 1},
        {std::make_shared<OtherRequest>(), true, {}},
    };
    for (const Case& c : cases) {
        if (c.onPages) {
            root().presentActivity();
            ASSERT_TRUE(settle([&] { return page().workoutsForToday().has_value(); }));
        }
        // Laid out first, so that the page has its sizes before an offset is set and yOf() reads
        // them.
        app_->window().layoutIfNeeded();
        // Two cases in a row end at tile 1. Starting again from 30 gives the second one a distance
        // to scroll, without which no animation would be seen.
        page().layoutView()->setContentOffset({0, 30});
        auto task = std::make_shared<OTTask>(c.request);
        app_->handleOrvidTask(task);
        EXPECT_EQ(task->isCompleted(), c.index.has_value()) << c.request->className();
        if (c.index) {
            // Unlike the URLs, a voice request scrolls with an animation. One second on the test
            // clock is enough for it to finish exactly on the tile.
            EXPECT_TRUE(page().layoutView()->isScrollAnimating());
            clock_->advance(std::chrono::seconds(1));
            drainMain();
            EXPECT_EQ(page().layoutView()->contentOffset().y, yOf(*c.index, *this));
        }
    }
}

TEST_F(RingdialShellTest, SnapshotsGoBackToTheRingsOnceStaleAndCompleteAfterTheDidEndNotification) {
    struct Case {
        bool shortTimeout;
        double secondsAway;
        bool expired;
    };
    // The limits are 480 seconds normally and 5 with the short timeout. Each is tried one second
    // to either side: 481 and 6 are stale, 479 and 4 are not.
    const std::vector<Case> cases = {
        {false, 481, true}, {false, 479, false}, {true, 6, true}, {true, 4, false}};
    std::vector<std::string> events;
    auto& center = platform::notify::NotificationCenter::defaultCenter();
    auto willBegin =
        center.addObserver(VTGLViewSnapshottingWillBeginNotification,
                           [&](const platform::Dictionary&) { events.push_back("will"); });
    auto didEnd = center.addObserver(VTGLViewSnapshottingDidEndNotification,
                                     [&](const platform::Dictionary&) { events.push_back("did"); });
    for (const Case& c : cases) {
        freshRoot();
        load("walker");
        VGUISetHasPresentedRingExplanation();
        load("workouts");
        setDefault(kShortResumeTimeoutKey, c.shortTimeout);
        launch();
        ASSERT_TRUE(settle([&] { return page().workoutsForToday().has_value(); }));
        // Moves away from the rings, so that a return to offset 0 can be told from never having
        // left.
        page().scrollToIndex(7, false);
        driver_->background();
        clock_->advance(std::chrono::milliseconds(int64_t(c.secondsAway * 1000)));
        driver_->foreground();
        drainMain();
        // Drops whatever was recorded while going to the background and back, leaving only the
        // events of the snapshot requested next.
        events.clear();
        // Stays empty until the completion runs, so it serves both as the "has completed" flag and
        // as the result.
        std::optional<ZUICSnapshotContext> context;
        app_->requestSnapshot([&](const ZUICSnapshotContext& got) {
            events.push_back("completion");
            context = got;
        });
        EXPECT_FALSE(context) << c.secondsAway << ": completed before the main queue turned";
        drainMain();
        ASSERT_TRUE(context) << c.secondsAway;
        EXPECT_EQ(events, (std::vector<std::string>{"will", "did", "completion"}));
        EXPECT_EQ(context->atPeekcardable, c.expired) << c.secondsAway;
        const double now =
            std::chrono::duration<double>(platform::Clock::wallNow().time_since_epoch()).count();
        // An exact match works because draining the main queue does not move the test clock: the
        // stale date is the current time plus the full timeout, counted from the snapshot and not
        // from when the app resigned.
        EXPECT_DOUBLE_EQ(context->staleDate, now + (c.shortTimeout ? 5 : 480));
        EXPECT_EQ(page().layoutView()->contentOffset().y, c.expired ? 0 : yOf(7, *this))
            << c.secondsAway;
        quit();
    }
    // Both handlers write to the local events vector by reference, so they must not outlive this
    // test.
    center.removeObserver(willBegin);
    center.removeObserver(didEnd);
}

TEST_F(RingdialShellTest, ABackgroundSnapshotWaitsOneAndAHalfSecondsForANewerSummary) {
    load("walker");
    VGUISetHasPresentedRingExplanation();
    launch();
    // Never resigned active: counted as long ago.
    EXPECT_TRUE(driver_->snapshot());
    EXPECT_EQ(page().layoutView()->contentOffset().y, 0);
    std::optional<ZUICSnapshotContext> first;
    // In the foreground there is no wait for a newer summary: one turn of the main queue completes
    // the snapshot.
    app_->requestSnapshot([&](const ZUICSnapshotContext& c) { first = c; });
    drainMain();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->atPeekcardable);
    driver_->background();
    std::optional<ZUICSnapshotContext> context;
    app_->requestSnapshot([&](const ZUICSnapshotContext& c) { context = c; });
    // 1.4 seconds is just short of the wait. The further 0.1 reaches 1.5 and completes it.
    driver_->advance(1.4);
    EXPECT_FALSE(context);
    driver_->advance(0.1);
    ASSERT_TRUE(context);
    // Having resigned 1.5 seconds ago is well within the timeout, whereas the earlier snapshots
    // had no resign time at all and so counted as stale.
    EXPECT_FALSE(context->atPeekcardable) << "resigned 1.5 s ago: not stale";
}

TEST_F(RingdialShellTest, ASignificantTimeChangeEmptiesTheRingsAtOnceKeepingTheGoals) {
    load("walker");
    VGUISetHasPresentedRingExplanation();
    launch();
    ASSERT_DOUBLE_EQ(energy(), 220);
    app_->postSignificantTimeChange();
    // Refers into the summary the delegate holds now. It is read only before nextSummary(), after
    // which the delegate may have moved on to another object.
    const auto& reset = *delegate_->lastActivitySummary();
    EXPECT_DOUBLE_EQ(energy(), 0);
    EXPECT_DOUBLE_EQ(reset.stepCount().doubleValueForUnit(VTUnit::countUnit()), 0);
    EXPECT_DOUBLE_EQ(reset.distanceWalkingRunning().doubleValueForUnit(VTUnit::meterUnit()), 0);
    EXPECT_DOUBLE_EQ(reset.velbinStandHours().doubleValueForUnit(VTUnit::countUnit()), 0);
    EXPECT_DOUBLE_EQ(reset.activeEnergyBurnedGoal().doubleValueForUnit(VTUnit::kilocalorieUnit()),
                     400);
    EXPECT_DOUBLE_EQ(reset.velbinExerciseTimeGoal().doubleValueForUnit(VTUnit::minuteUnit()), 30);
    EXPECT_EQ(page().lastActivitySummary(), delegate_->lastActivitySummary());
    EXPECT_TRUE(delegate_->summaryQueryRunning());
    ASSERT_TRUE(nextSummary());
    EXPECT_DOUBLE_EQ(energy(), 220);
}

TEST_F(RingdialShellTest, TheTestHooksRunTheScrollTestAndTheFriendPush) {
    load("walker");
    VGUISetHasPresentedRingExplanation();
    launch();
    struct ScrollCase {
        platform::Dictionary options;
        double step;
        int passes;
    };
    // A missing option and a zero both fall back to a step of 20 and one pass; other values are
    // taken as given.
    const std::vector<ScrollCase> scrolls = {
        {{}, 20, 1},
        {{{"iterations", platform::Value(int64_t(0))}, {"offset", platform::Value(int64_t(0))}},
         20,
         1},
        {{{"iterations", platform::Value(int64_t(2))}, {"offset", platform::Value(int64_t(35))}},
         35,
         2},
    };
    for (const auto& s : scrolls) {
        // Events pile up over the whole test, so each run is measured from its own starting count.
        // A run adds two, the last being "finished".
        const size_t before = app_->testEvents().size();
        EXPECT_TRUE(app_->runTestFromHarness(kScrollTestName, s.options));
        EXPECT_EQ(delegate_->currentTestName(), kScrollTestName);
        // Frame by frame until the test reports: each step and each return to the top.
        std::vector<double> steps;
        int passes = 0;
        double last = page().layoutView()->contentOffset().y;
        // The frame limit, about 33 seconds of test time, ends the loop if the test does not
        // report. The count check after the loop then fails instead of the test hanging.
        for (int frame = 0; frame < 2000 && app_->testEvents().size() < before + 2; ++frame) {
            driver_->advance(1.0 / 60);
            const double y = page().layoutView()->contentOffset().y;
            // Offsets of 0, 20, 40, 0 give the steps 20 and 20 and one pass. Frames without
            // movement add nothing, and a pass counts only on arriving at the top from further
            // down.
            if (y > last)
                steps.push_back(y - last);
            else if (y == 0 && last > 0)
                ++passes;
            last = y;
        }
        ASSERT_EQ(app_->testEvents().size(), before + 2);
        EXPECT_EQ(app_->testEvents().back().what, "finished");
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front(), s.step);
        EXPECT_EQ(passes, s.passes);
    }

    // The push needs friends to push to.
    EXPECT_TRUE(app_->runTestFromHarness(kPushRingswapDataTestName));
    drainMain();
    ASSERT_GE(app_->testEvents().size(), 2u);
    EXPECT_EQ(app_->testEvents().back().what, "failed");
    EXPECT_FALSE(app_->testEvents().back().detail.empty());
    load("sharing");
    EXPECT_TRUE(app_->runTestFromHarness(kPushRingswapDataTestName));
    drainMain();
    EXPECT_EQ(app_->testEvents().back().what, "finished");
    EXPECT_EQ(app_->testEvents().back().name, kPushRingswapDataTestName);

    const size_t before = app_->testEvents().size();
    // An unknown name is refused straight away and leaves no event behind.
    EXPECT_FALSE(app_->runTestFromHarness("testSomethingElse"));
    EXPECT_EQ(app_->testEvents().size(), before);
}

// Covers input at the edges: a key without a value, an empty key, an encoded zero byte, a bad
// escape, no host, a host with a trailing dot and one of 5000 letters.
TEST_F(RingdialShellTest, OddURLsAndSummariesChangeNothingAndCrashNothing) {
    load("walker");
    VGUISetHasPresentedRingExplanation();
    launch();
    for (const std::string& url : std::vector<std::string>{
             "ringdial://setup?callback-app", "ringdial://setup?=stridelog&callback-app=",
             "ringdial://setup?callback-app=stridelog%00", "ringdial://%zz", "ringdial:steps",
             "ringdial://steps.", "ringdial://" + std::string(5000, 's')}) {
        page().layoutView()->setContentOffset({0, 50});
        // A string that does not parse gives no URL and is not opened. The checks after this run
        // either way.
        if (auto parsed = platform::app::JXURL::URLWithString(url)) {
            EXPECT_TRUE(app_->openIncomingURL(*parsed)) << url;
        }
        EXPECT_FALSE(delegate_->setupCallbackURLString()) << url;
        EXPECT_EQ(page().layoutView()->contentOffset().y, 50) << url;
    }
    // Values no store would hand over still leave the tiles drawable.
    const double nan = std::nan(""), inf = INFINITY;
    for (double energy : {nan, inf, -inf, 1e300}) {
        // Copies the last summary, which from the second round on is the previous odd one. Energy
        // and goal are both set again, so nothing odd carries over.
        auto odd = std::make_shared<VTActivitySummary>(*delegate_->lastActivitySummary());
        odd->setActiveEnergyBurned(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), energy));
        odd->setActiveEnergyBurnedGoal(
            VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 400));
        delegate_->_updateUIForNewActivitySummary(odd);
        app_->window().layoutIfNeeded();
        // Drawing is part of the check, since that is where a value that is not finite would reach
        // the graphics code.
        EXPECT_TRUE(driver_->renderPNG(::testing::TempDir() + "/odd.png")) << energy;
        auto detail = tileAt<RGActivityRingDetailsView>(1);
        ASSERT_TRUE(detail);
        // Also rules out NaN, which compares false with everything. For minus infinity the plain
        // ratio to 400 would be negative, so the tile has to limit it.
        EXPECT_GE(detail->percentage(), 0) << energy;
    }
}

TEST_F(RingdialShellTest, EachActivationIsAnnouncedAndAppliesTheLastSummaryAgain) {
    load("walker");
    VGUISetHasPresentedRingExplanation();
    int token = -1;
    // Registered before launching, so that the post made during launch is not missed.
    ASSERT_EQ(notify_register_check(kRGRingdialLaunchNotification, &token), NOTIFY_STATUS_OK);
    launch();
    int posted = 0;
    // notify_check() reports a post once and then reads 0 until the next one. The wait uses up the
    // launch's post, leaving the second wait to be met by the activation.
    ASSERT_TRUE(settle([&] {
        notify_check(token, &posted);
        return posted == 1;
    }));
    driver_->background();
    // The launch may have logged the same message, so the log is emptied to make the next one
    // count.
    clearLines();
    driver_->foreground();
    // Coming to the foreground only queues the update; it runs when the main queue is drained.
    EXPECT_FALSE(logged("App is foreground, updating UI for current summary")) << "queued";
    drainMain();
    EXPECT_TRUE(logged("App is foreground, updating UI for current summary"));
    ASSERT_TRUE(settle([&] {
        notify_check(token, &posted);
        return posted == 1;
    }));
    notify_cancel(token);
}
