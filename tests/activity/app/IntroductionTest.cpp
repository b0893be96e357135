/*
 * Drives a new wearer's introduction through the running app: the opening animation, the pages
 * with their row of little rings, the rewording for a wheelchair user and the closing summary.
 * show() must come first, as it launches the app and fills intro_, which the other helpers read.
 * step() then moves the manual clock, and playThrough() gets past the animation, during which
 * paging is held. Tests either swipe through the driver, as the wearer would, or set the offset
 * with scrollTo(), which does not stand for a scroll coming to rest.
 */
#include "RingdialAppFixture.h"
#include "activity/app/RGGSIntroViewController.h"
#include "activity/app/RGRingdialNames.h"
#include "platform/ui/WUImage.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIMetricColors.h"
#include "tests/support/GoldenImage.h"

#include <algorithm>
#include <cmath>

using namespace ringdial;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::VGUIMetricColors;
using platform::ui::WULayoutDirection;
using platform::ui::WUScreen;
using platform::ui::WUView;

namespace {

// Indexes shared by the rings, icons, titles and descriptions; ring i belongs to page i + 1, after
// the animation on page 0. The numbering differs from the animation test, where Move comes first.
constexpr int kStand = 0, kMove = 1, kExercise = 2;

// A new wearer's introduction, driven through the app on the manual clock.
class RingdialIntroductionTest : public RingdialAppFixture {
protected:
    void show(int variant = 0, WULayoutDirection direction = WULayoutDirection::LeftToRight) {
        WUScreen::setDeviceVariant(variant);
        WUView::setUserInterfaceLayoutDirection(direction);
        load("new-wearer");
        launch();
        ASSERT_TRUE(root().showingGettingStarted());
        intro_ = root().introViewController();
        ASSERT_TRUE(intro_);
        step(0.05);
    }
    // The clock a tenth at a time, as the main loop would run it.
    void step(double seconds) {
        // Each advance is 0.01 s, so step(0.05) makes five. Adding 0.5 rounds instead of
        // truncating: 0.29 * 100 comes out just below 29 and would otherwise lose a step.
        for (int i = 0; i < int(seconds * 100 + 0.5); ++i)
            driver_->advance(0.01);
    }
    void playThrough() { step(3); }
    double W() { return intro_->view()->bounds().size.width; }
    double H() { return intro_->view()->bounds().size.height; }
    void scrollTo(double x) { intro_->scrollView()->setContentOffset(Point{x, 0}); }
    // A swipe across the middle of the screen, a page on (or back) as the wearer sees it.
    bool swipe(bool onward) {
        // Runs between points 10 in from each side. Onward drags from right to left, which suits a
        // left-to-right layout; the second that follows lets the page settle before page() is
        // read.
        const double y = H() / 2, from = onward ? W() - 10 : 10, to = onward ? 10 : W() - 10;
        const bool done = driver_->swipe(Point{from, y}, Point{to, y});
        step(1);
        return done;
    }
    int page() { return int(std::lround(intro_->scrollView()->contentOffset().x / W())); }
    platform::ui::VTRingGroupController& ring(int i) {
        return *intro_->littleRingsView()->ringGroups()[i];
    }
    // The ring's left edge on screen, as the row lays its slots out.
    double slot(int i) {
        // Ring centres count from the middle of the row. Adding half its width measures them from
        // its left edge, and 20 is the ring's radius.
        return ring(i).center().x + intro_->littleRingsView()->bounds().size.width / 2 - 20;
    }
    Point inWindow(const WUView& v) {
        return v.convertPointToView(Point{v.bounds().size.width / 2, v.bounds().size.height / 2},
                                    nullptr);
    }
    void shoot(const std::string& name) {
        const std::string path = ::testing::TempDir() + "/" + name + ".png";
        ASSERT_TRUE(driver_->renderPNG(path));
        auto image = platform::ui::WUImage::fromPNG(path, 2);
        ASSERT_TRUE(image);
        EXPECT_TRUE(testsupport::matchesGolden(*image, name));
    }

    std::shared_ptr<RGGSIntroViewController> intro_;
};

TEST_F(RingdialIntroductionTest, PagingWaitsForTheAnimationWhichHoldsTheBacklightAndPlaysOnce) {
    show();
    const auto codes = platform::app::recordedTraceCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kTraceIntroductionShown), 1);
    ASSERT_TRUE(intro_->backlightAssertion());
    EXPECT_EQ(intro_->backlightAssertion()->reason(), "ActivityGetStartedAnimation");
    EXPECT_TRUE(intro_->backlightAssertion()->willPreventScreenOff());
    EXPECT_FALSE(intro_->backlightAssertion()->willPreventGestures());
    EXPECT_FALSE(intro_->pageControl()->isHidden());
    EXPECT_EQ(intro_->pageControl()->frame().minY(), H());

    // This swipe comes while the animation runs, so the page stays at 0. With its own second and
    // the 1.5 s after it, the clock reaches at least 2.55 s, past the animation's end, and the
    // same swipe then works.
    swipe(true);
    EXPECT_EQ(page(), 0);
    step(1.5);
    // The control rises from just below the screen and ends with its lowest 12 points past the
    // bottom edge.
    const double pageControlY = H() - intro_->pageControl()->frame().size.height + 12;
    EXPECT_EQ(intro_->pageControl()->frame().minY(), pageControlY);
    swipe(true);
    EXPECT_EQ(page(), 1);
    // Brings the time since launch to at least 0.05 + 1 + 1.5 + 1 + 1 = 4.55 s, past the timeout.
    step(1);
    // The 4 s timeout drops it, from the assertion's own queue.
    EXPECT_TRUE(settle([&] { return !intro_->backlightAssertion(); }));
    EXPECT_TRUE(DRNSBacklightAssertion::activeReasons().empty());

    driver_->background();
    driver_->foreground();
    step(1);
    EXPECT_EQ(intro_->pageControl()->frame().minY(), pageControlY) << "not replayed";
    EXPECT_FALSE(intro_->animationViewController()->titleLabel()->hasAnimations());
    const auto later = platform::app::recordedTraceCodes();
    EXPECT_EQ(std::count(later.begin(), later.end(), kTraceIntroductionShown), 1);
}

TEST_F(RingdialIntroductionTest, EachPageBuildsTheRowOfLittleRings) {
    show();
    playThrough();
    struct Ring {
        double slot; // in widths, plus 2 (a slot) or 3 (still arriving)
        double opacity, fill;
    };
    struct Case {
        double page;
        Ring stand, move, exercise;
    };
    const double w = W();
    // Page 1.5 is halfway between its neighbours: Stand's opacity is (1 + 0.15) / 2 = 0.575, and
    // Move's slot is ((w + 3) + (w / 3 + 2)) / 2 = 2w / 3 + 2.5. Settled slots lie a third of the
    // width apart, 2 points in.
    for (const Case& c : std::vector<Case>{
             {1, {2, 1, 1}, {w + 3, 1, 0}, {2 * w + 3, 1, 0}},
             {1.5, {2, 0.575, 1}, {2 * w / 3 + 2.5, 1, 0.5}, {1.5 * w + 3, 1, 0}},
             {2, {2, 0.15, 1}, {w / 3 + 2, 1, 1}, {w + 3, 1, 0}},
             {3, {2, 0.15, 1}, {w / 3 + 2, 0.15, 1}, {2 * w / 3 + 2, 1, 1}},
         }) {
        SCOPED_TRACE(c.page);
        scrollTo(c.page * w);
        const Ring want[] = {c.stand, c.move, c.exercise};
        for (int i : {kStand, kMove, kExercise}) {
            EXPECT_NEAR(slot(i), want[i].slot, 1e-9) << i;
            EXPECT_NEAR(ring(i).opacityOfRing(0), want[i].opacity, 1e-9) << i;
            EXPECT_NEAR(intro_->iconImageViews()[i]->alpha(), want[i].opacity, 1e-9) << i;
            EXPECT_NEAR(ring(i).percentageOfRing(0), want[i].fill, 1e-9) << i;
            // Each glyph sits in the middle of its ring.
            EXPECT_NEAR(intro_->iconImageViews()[i]->center().x, want[i].slot + 20, 1e-9) << i;
        }
        EXPECT_EQ(intro_->littleRingsView()->frame().minX(), 0);
    }
    scrollTo(4 * w);
    EXPECT_EQ(intro_->littleRingsView()->frame().minX(), -w);
    EXPECT_EQ(intro_->animationViewController()->view()->frame().minX(), -w);
}

TEST_F(RingdialIntroductionTest, RestingOnAPageFillsTheRingsReachedAndQuartersTheRest) {
    show();
    playThrough();
    struct Case {
        int page;
        std::vector<double> fills;
        std::vector<int> animating;
    };
    // Scrolling to page 2 gives Exercise a fill of 0 in the test above, but resting there gives it
    // 0.25. Stand never animates in these cases; Move does from page 2 and Exercise on page 3.
    for (const Case& c : std::vector<Case>{{0, {0.25, 0.25, 0.25}, {}},
                                           {1, {1, 0.25, 0.25}, {}},
                                           {2, {1, 1, 0.25}, {kMove}},
                                           {3, {1, 1, 1}, {kMove, kExercise}}}) {
        SCOPED_TRACE(c.page);
        scrollTo(c.page * W());
        // Setting the offset does not report the end of a scroll, so the delegate call is made by
        // hand.
        intro_->scrollViewDidEndDecelerating(*intro_->scrollView());
        for (int i : {kStand, kMove, kExercise}) {
            // Read before the clock moves: a ring that is still animating already reports its
            // final fill.
            EXPECT_EQ(ring(i).percentageOfRing(0), c.fills[i]) << i;
            const bool animating =
                std::find(c.animating.begin(), c.animating.end(), i) != c.animating.end();
            EXPECT_EQ(ring(i).hasAnimations(), animating) << i;
        }
        EXPECT_EQ(intro_->pageControl()->currentPage(), c.page);
        step(1);
    }
}

TEST_F(RingdialIntroductionTest, OverscrollKeepsTheRowAndTheAnimationAtTheirEnds) {
    show();
    playThrough();
    struct Case {
        double x, animationX, rowX;
    };
    const double w = W();
    // Going 30 points past an end changes nothing: before the first page the animation stays at 0,
    // not 30, and the row at w, not w + 30; past the last page both stop at -w.
    for (const Case& c : std::vector<Case>{{-30, 0, w}, {4 * w + 30, -w, -w}}) {
        SCOPED_TRACE(c.x);
        scrollTo(c.x);
        EXPECT_EQ(intro_->animationViewController()->view()->frame().minX(), c.animationX);
        EXPECT_EQ(intro_->littleRingsView()->frame().minX(), c.rowX);
    }
}

TEST_F(RingdialIntroductionTest, TheSwipesAndThePageControlMoveThePagesAndTheIndicatorColour) {
    show();
    playThrough();
    ASSERT_TRUE(swipe(true));
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(intro_->pageControl()->currentPageIndicatorTintColor,
              VGUIMetricColors::sedentaryColors().nonGradientTextColor);
    // A tap right of the current dot goes a page on.
    const Rect dots =
        intro_->pageControl()->convertRectToView(intro_->pageControl()->bounds(), nullptr);
    // Three points inside the control's top right corner, clear of the part that hangs below the
    // screen.
    ASSERT_TRUE(driver_->tap(Point{dots.maxX() - 3, dots.minY() + 3}));
    step(1);
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(intro_->pageControl()->currentPage(), 2);
    EXPECT_EQ(intro_->pageControl()->currentPageIndicatorTintColor,
              VGUIMetricColors::energyColors().nonGradientTextColor);
    ASSERT_TRUE(swipe(false));
    EXPECT_EQ(page(), 1);
}

TEST_F(RingdialIntroductionTest, RightToLeftMirrorsThePagesButNotTheText) {
    show(0, WULayoutDirection::RightToLeft);
    playThrough();
    // Page 3 has all three rings in the row. The offset is counted as for left to right; only what
    // is shown is mirrored, with Stand rightmost.
    scrollTo(3 * W());
    const auto& icons = intro_->iconImageViews();
    EXPECT_GT(inWindow(*icons[kStand]).x, inWindow(*icons[kMove]).x);
    EXPECT_GT(inWindow(*icons[kMove]).x, inWindow(*icons[kExercise]).x);
    // Text reads left to right on screen: its start is left of its end.
    for (const auto& label : intro_->titleLabels()) {
        // If the page's mirroring reached the text, x = 10 would land to the left of x = 0.
        const Point a = label->convertPointToView(Point{0, 0}, nullptr);
        const Point b = label->convertPointToView(Point{10, 0}, nullptr);
        EXPECT_LT(a.x, b.x) << label->text;
    }
}

TEST_F(RingdialIntroductionTest, AWheelchairChangeRewordsAndRefitsButAnUnchangedFlagDoesNothing) {
    show();
    playThrough();
    // These references are held across the change, so the test relies on the labels being reworded
    // in place; the starting texts are copied for comparison.
    auto& standTitle = *intro_->titleLabels()[kStand];
    auto& standText = *intro_->descriptionLabels()[kStand];
    auto& exerciseText = *intro_->descriptionLabels()[kExercise];
    const std::string walkingTitle = standTitle.text, walkingStand = standText.text,
                      walkingExercise = exerciseText.text;
    const std::string walkingSummary = intro_->summaryView()->descriptionTextLabel().text;
    EXPECT_EQ(walkingTitle, "Stand");

    // The flag is already false for this wearer, so setting it again must not even ask for layout.
    const auto before = intro_->view()->needsLayout();
    intro_->setWheelchairUser(false);
    EXPECT_EQ(intro_->view()->needsLayout(), before);
    EXPECT_EQ(standText.text, walkingStand);

    load("wheelchair-user");
    // The new flag arrives through the app's data, not by a direct call, so the test waits for the
    // title to change. The summary gets a wait of its own below.
    ASSERT_TRUE(settle([&] { return standTitle.text != walkingTitle; }));
    EXPECT_EQ(standTitle.text, "Roll");
    EXPECT_NE(standText.text, walkingStand);
    EXPECT_NE(exerciseText.text, walkingExercise);
    EXPECT_NE(exerciseText.text.find("30"), std::string::npos);
    ASSERT_TRUE(settle(
        [&] { return intro_->summaryView()->descriptionTextLabel().text != walkingSummary; }));
    // A backward search from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(intro_->summaryView()->descriptionTextLabel().text.rfind("Roll.", 0), 0u);
    // Refitted: every description carries the one fitted font.
    ASSERT_TRUE(standText.attributedText && exerciseText.attributedText);
    EXPECT_EQ(standText.attributedText->attributesAtIndex(0).font,
              exerciseText.attributedText->attributesAtIndex(0).font);
}

TEST_F(RingdialIntroductionTest, TheCrownHintShowsOnlyWhenTheSummaryDoesNotFit) {
    show();
    playThrough();
    // Once the summary has been taller than its page, the hint flashes on page 4 only.
    auto& summary = *intro_->summaryView();
    EXPECT_FALSE(summary.needsContentScrolling());
    summary.setFrame(Rect{summary.frame().origin, {W(), 60}});
    summary.layoutIfNeeded();
    ASSERT_TRUE(summary.needsContentScrolling());
    auto& crown = summary.scrollView().zuic_crownInputSequencer();
    struct Case {
        double page;
        bool flashes;
    };
    for (const Case& c : std::vector<Case>{{3.5, false}, {4, true}, {3, false}}) {
        SCOPED_TRACE(c.page);
        // The count keeps growing from case to case, so each one compares it with its own starting
        // value.
        const int before = crown.indicatorFlashes();
        scrollTo(c.page * W());
        EXPECT_EQ(crown.indicatorFlashes() > before, c.flashes);
        EXPECT_EQ(crown.indicatorMode, c.flashes ? 2 : 0);
    }
    // A page tall enough for it all never shows it.
    auto tall = RGGSGettingStartedSummaryView::create(Rect{{0, 0}, {W(), 1000}}, nullptr);
    tall->layoutIfNeeded();
    tall->shouldScrollIfNeeded(true);
    EXPECT_FALSE(tall->needsContentScrolling());
    EXPECT_EQ(tall->scrollView().zuic_crownInputSequencer().indicatorFlashes(), 0);
    EXPECT_EQ(tall->scrollView().zuic_crownInputSequencer().indicatorMode, 0);
}

TEST_F(RingdialIntroductionTest, Goldens) {
    struct Case {
        int variant;
        WULayoutDirection direction;
        int page;
        std::string golden;
    };
    const auto ltr = WULayoutDirection::LeftToRight, rtl = WULayoutDirection::RightToLeft;
    for (const Case& c : std::vector<Case>{{0, ltr, 0, "ringdial-intro-0-0"},
                                           {0, ltr, 2, "ringdial-intro-0-2"},
                                           {0, ltr, 4, "ringdial-intro-0-4"},
                                           {1, ltr, 0, "ringdial-intro-1-0"},
                                           {1, ltr, 2, "ringdial-intro-1-2"},
                                           {1, ltr, 4, "ringdial-intro-1-4"},
                                           {0, rtl, 2, "ringdial-intro-rtl-0-2"},
                                           {1, rtl, 2, "ringdial-intro-rtl-1-2"}}) {
        SCOPED_TRACE(c.golden);
        show(c.variant, c.direction);
        playThrough();
        scrollTo(c.page * W());
        intro_->scrollViewDidEndDecelerating(*intro_->scrollView());
        // Runs the animations started by resting for a fixed second on the manual clock, so each
        // picture catches them at the same moment.
        step(1);
        shoot(c.golden);
        // show() launches the app anew for each case, so the last run is shut down and the root
        // replaced first. A failed ASSERT in shoot() leaves only shoot(), so this still happens.
        quit();
        freshRoot();
    }
}

} // namespace
