/*
 * Drives the ring app's two pages, the wearer's own activity and the friends list, inside the test
 * process on the fixture's manual clock. Most tests launch through launchOnPages, move the pager's
 * offset themselves and then make the scroll callbacks by hand, so each step of a page turn can be
 * checked alone. One test builds the page controller without the app's delegate, to reach it
 * before its view exists, and the last one walks the getting-started flow that comes ahead of the
 * pages. Health data, switches and layout direction have to be set before the launch.
 */
#include "RingdialAppFixture.h"
#include "activity/app/QGVActivityLevelViewController.h"
#include "activity/app/RGRingdialNames.h"
#include "platform/app/JXUserActivity.h"

using namespace ringdial;
using platform::app::JXUserActivity;

namespace {

class RingdialPagesTest : public RingdialAppFixture {
protected:
    // Marks the ring explanation as already presented, so that the launch lands on the pages. The
    // direction is process-wide; the fixture's TearDown puts it back to left-to-right. A failed
    // ASSERT here returns from this helper only, not from the calling test.
    void launchOnPages(bool rtl = false) {
        platform::ui::WUView::setUserInterfaceLayoutDirection(
            rtl ? platform::ui::WULayoutDirection::RightToLeft
                : platform::ui::WULayoutDirection::LeftToRight);
        load("walker");
        VGUISetHasPresentedRingExplanation();
        launch();
        ASSERT_TRUE(root().showingActivity());
    }
    double width() const { return platform::ui::WUScreen::bounds().size.width; }
    platform::ui::WUView* firstResponder() { return app_->window().firstResponder(); }
};

} // namespace

// Page numbers keep their meaning in both directions and only the offsets swap. Right to left, the
// own page 0 sits at x = width and the friends page 1 at x = 0, so offset 0 means page 1.
TEST_F(RingdialPagesTest, PagesSitSideBySideMirroredRightToLeft) {
    for (bool rtl : {false, true}) {
        launchOnPages(rtl);
        auto& p = pages();
        const double own = p.activityDataViewController()->view()->frame().origin.x;
        const double friends = p.friendListViewController()->view()->frame().origin.x;
        EXPECT_EQ(own, rtl ? width() : 0) << rtl;
        EXPECT_EQ(friends, rtl ? 0 : width()) << rtl;
        EXPECT_EQ(p.pageForOffset(0), rtl ? 1u : 0u);
        EXPECT_EQ(p.pageForOffset(width()), rtl ? 0u : 1u);
        // The pager has to start at the own page's origin, which right to left is width rather
        // than 0.
        EXPECT_EQ(p.mainScrollView()->contentOffset().x, own) << "page 0 in front";
        const auto dots = p.pageControl()->frame();
        EXPECT_DOUBLE_EQ(dots.maxY(), platform::ui::WUScreen::bounds().size.height - 1.5);
        EXPECT_DOUBLE_EQ(dots.midX(), width() / 2);
        EXPECT_EQ(p.pageControl()->numberOfPages(), 2);
        // The app has to be gone before the device root is replaced, so that the second direction
        // starts from a clean launch.
        quit();
        freshRoot();
    }
}

TEST_F(RingdialPagesTest, AUserScrollChangesThePageOnlyWhenItComesToRest) {
    launchOnPages();
    auto& p = pages();
    auto& pager = *p.mainScrollView();
    auto* own = p.activityDataViewController()->layoutView().get();
    auto* friends = p.friendListViewController()->layoutView().get();
    EXPECT_EQ(firstResponder(), own);
    EXPECT_EQ(p.title, "Activity");
    pager.setContentOffset({width(), 0});
    // The second argument says whether a deceleration follows. With true the pager is still
    // moving, so page 0 stays the last page although the offset already lies on page 1.
    p.scrollViewDidEndDragging(pager, true);
    EXPECT_EQ(p.lastPage(), 0u) << "a deceleration is pending";
    p.scrollViewDidEndDecelerating(pager);
    EXPECT_EQ(p.lastPage(), 1u);
    EXPECT_EQ(p.pageControl()->currentPage(), 1);
    EXPECT_EQ(p.title, "Friends");
    EXPECT_EQ(firstResponder(), friends);
    // Coming to rest on the page in front again touches neither the title nor the crown.
    p.title = "unchanged";
    // Clearing the first responder, like the marker title above, makes a needless second page
    // change visible: it would set both again.
    app_->window().setFirstResponder(nullptr);
    p.scrollViewDidEndDragging(pager, false);
    EXPECT_EQ(p.title, "unchanged");
    EXPECT_EQ(firstResponder(), nullptr);
    pager.setContentOffset({0, 0});
    // A scroll started by code ends with this callback instead of the dragging ones, and it has to
    // settle the page as well.
    p.scrollViewDidEndScrollingAnimation(pager);
    EXPECT_EQ(p.lastPage(), 0u);
    EXPECT_EQ(firstResponder(), own);
    // Another scroll view's end is not the pager's.
    pager.setContentOffset({width(), 0});
    // The pager's offset already points to page 1, so the page would turn here if the callback did
    // not check which scroll view it came from.
    p.scrollViewDidEndDecelerating(*p.friendListViewController()->layoutView());
    EXPECT_EQ(p.lastPage(), 0u);
}

TEST_F(RingdialPagesTest, ADeepLinkScrollsThePageInFrontWithoutTurningIt) {
    launchOnPages();
    load("workouts");
    // The launch waits only for the summary. The workouts arrive separately, and the scroll to
    // index 7 below needs their tiles.
    ASSERT_TRUE(settle(
        [&] { return page().workoutsForToday() && page().workoutsForToday()->size() == 2; }));
    auto& p = pages();
    p.setPage(1);
    // With the friends page in front the index plays no part: the list is sent to its top and the
    // pager does not turn.
    p.scrollToActivityPageIndex(7, false);
    EXPECT_EQ(p.lastPage(), 1u);
    EXPECT_EQ(p.friendListViewController()->scrollsToTop(), 1);
    EXPECT_EQ(page().layoutView()->contentOffset().y, 0) << "the own page stays where it was";
    p.returnToMyActivityDataAnimated(true);
    EXPECT_EQ(p.lastPage(), 0u);
    EXPECT_EQ(p.mainScrollView()->contentOffset().x, 0);
    // Even when asked to animate, the return is complete at once, with no scroll left running.
    EXPECT_FALSE(p.mainScrollView()->isScrollAnimating());
    p.scrollToActivityPageIndex(7, false);
    // The rings at index 0 fill one view height and the smaller tiles follow, so index n starts at
    // height + (n - 1) tiles, which is six tiles for index 7.
    EXPECT_EQ(page().layoutView()->contentOffset().y,
              page().layoutView()->frame().size.height + 6 * page().tileSize().height);
    EXPECT_FALSE(p.showingThreeRings());
}

// Before the view exists a scroll request is only stored, and a later request replaces it. The
// first appearance carries it out animated, even though both requests passed false.
TEST_F(RingdialPagesTest, AScrollAskedBeforeTheViewRunsOnceOnAppearanceAnimated) {
    load("walker");
    load("workouts");
    auto store = std::make_shared<VTHealthStore>();
    auto model = std::make_shared<VGUIModel>(store);
    auto p = RGRingkeeperRootViewController::create(
        model, VTWheelchairUseCharacteristicCache::create(store));
    p->scrollToActivityPageIndex(3, false);
    p->scrollToActivityPageIndex(7, false); // the later one wins
    ASSERT_TRUE(p->deferredPageScroll());
    EXPECT_EQ(p->deferredPageScroll()->index, 7u);
    app_ = std::make_unique<RGRingkeeperApplication>();
    app_->window().setRootViewController(p);
    app_->window().layoutIfNeeded();
    EXPECT_FALSE(p->deferredPageScroll());
    auto& view = *p->activityDataViewController()->layoutView();
    EXPECT_TRUE(view.isScrollAnimating());
    // The animation runs on the manual clock, so it finishes only when the clock is moved and the
    // main queue is drained.
    clock_->advance(std::chrono::seconds(1));
    drainMain();
    const double y7 =
        view.frame().size.height + 6 * p->activityDataViewController()->tileSize().height;
    // The content may end before tile 7 can reach the top. Clamping a huge offset gives the
    // furthest reachable one, and the smaller of the two is expected.
    EXPECT_EQ(view.contentOffset().y, std::min(y7, view.clampedOffset({0, 1e9}).y));
    view.setContentOffset({0, 0});
    p->viewDidAppear(false);
    EXPECT_EQ(view.contentOffset().y, 0) << "carried out once";
    p->_drainUserActivityQueue();
    app_->window().setRootViewController(nullptr);
    app_.reset();
}

TEST_F(RingdialPagesTest, EachAppearanceMakesANewHandOffActivityInOrder) {
    // Cleared before the launch, because the launch's own appearance records the first
    // becomeCurrent.
    JXUserActivity::clearRecordedEvents();
    launchOnPages();
    pages().viewDidAppear(false);
    // The hand-off calls are made on a queue, so it is drained before the record is read. The old
    // activity has to be invalidated before the new one becomes current.
    pages()._drainUserActivityQueue();
    const std::string type = VGUIActivityContinuityKey;
    EXPECT_EQ(JXUserActivity::recordedEvents(),
              (std::vector<JXUserActivity::Event>{
                  {"becomeCurrent", type}, {"invalidate", type}, {"becomeCurrent", type}}));
}

TEST_F(RingdialPagesTest,
       GettingStartedRunsIntroductionMetricsAndLevelsWithAFreshIntroductionEachTime) {
    load("new-wearer");
    load("characteristics");
    launch();
    ASSERT_TRUE(root().showingGettingStarted());
    ASSERT_TRUE(root().shouldShowGoalSetup());
    // Held weakly, so that the test itself does not keep the introduction alive and the expiry
    // check after the flow means something.
    std::weak_ptr<RGGSIntroViewController> first = root().introViewController();
    // A summary forwarded meanwhile readies the pages off the stack.
    root().updateActivitySummary(delegate_->lastActivitySummary(), false);
    EXPECT_TRUE(root().hasActivityController());
    EXPECT_FALSE(root().showingActivity());
    root().presentGettingStarted(); // again: nothing restarts
    EXPECT_EQ(root().introViewController(), first.lock());

    tapGetStarted();
    EXPECT_TRUE(VGUIHasPresentedRingExplanation());
    // Each step is pushed on top of the last: introduction at 0, metrics form at 1, activity
    // levels at 2.
    ASSERT_EQ(root().viewControllers().size(), 2u);
    auto form =
        std::dynamic_pointer_cast<RGGSMetricsTableViewController>(root().viewControllers()[1]);
    ASSERT_TRUE(form);
    EXPECT_TRUE(root().lastTransitionAnimated());
    EXPECT_TRUE(form->settingsController()->weight()) << "the stored characteristics first";
    skipAllAndContinue(*form);
    ASSERT_EQ(root().viewControllers().size(), 3u);
    auto levels =
        std::dynamic_pointer_cast<QGVActivityLevelViewController>(root().viewControllers()[2]);
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->activityLevels().size(), 3u);
    EXPECT_TRUE(root().lastTransitionAnimated());

    delegate_->didCompleteSetup();
    EXPECT_TRUE(root().showingActivity());
    EXPECT_FALSE(root().introViewController());
    EXPECT_TRUE(first.expired()) << "released after the flow";
    // Starting over after a finished flow makes a new introduction and drops the pages made
    // before.
    root().presentGettingStarted();
    EXPECT_TRUE(root().introViewController());
    EXPECT_FALSE(root().hasActivityController());

    // Without goal set-up the introduction leads straight to the pages.
    root().setShouldShowGoalSetup(false);
    tapGetStarted();
    EXPECT_TRUE(root().showingActivity());
}
