/*
 * Checks the introduction's ring animation: three concentric rings start to fill in turn and close
 * together, then split into a row of small rings with glyphs while two labels slide up from below
 * the screen. build() sets the device variant and layout direction before creating the page, then
 * takes the time that elapsedMs() counts from. After play(), runTo() moves the clock forward so
 * that values are read at exact moments. The variant and direction are shared by the whole
 * process, so TearDown() puts them back.
 */
#include "activity/app/RGGSActivityIntroductionAnimationViewController.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/WUScreen.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>

using namespace ringdial;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::WULayoutDirection;
using platform::ui::WUScreen;
using platform::ui::WUView;

namespace {

// Indexes into ringGroups(), from the outermost ring inwards; the expected diameters and the glyph
// list below follow the same order.
constexpr int kMove = 0, kBrisk = 1, kStand = 2;

// The animation page on a screen of its own, on the manual clock stepped 10 ms at a time
// as the main loop would run it.
class IntroductionAnimationTest : public ::testing::Test {
protected:
    void TearDown() override {
        drain();
        WUScreen::setDeviceVariant(0);
        WUView::setUserInterfaceLayoutDirection(WULayoutDirection::LeftToRight);
    }
    static void drain() {
        // The predicate never holds and the deadline is the current time, so this ends without
        // waiting for the clock to move.
        platform::dispatch::runMainUntil([] { return false; }, platform::Clock::now());
    }
    void build(int variant, WULayoutDirection direction = WULayoutDirection::LeftToRight) {
        WUScreen::setDeviceVariant(variant);
        WUView::setUserInterfaceLayoutDirection(direction);
        page_ = std::make_shared<RGGSActivityIntroductionAnimationViewController>();
        page_->view()->setFrame(WUScreen::bounds());
        page_->view()->layoutIfNeeded();
        start_ = platform::Clock::now();
    }
    void play() {
        page_->playWithCompletion([this] { completedAt_ = elapsedMs(); });
    }
    int elapsedMs() const {
        return int(
            std::chrono::duration_cast<std::chrono::milliseconds>(platform::Clock::now() - start_)
                .count());
    }
    // Draining after each 10 ms step lets a callback run near its due time, so completedAt_ is
    // exact to one step. Time only goes forward: a target already passed does nothing.
    void runTo(int ms) {
        while (elapsedMs() < ms) {
            clock_->advance(std::chrono::milliseconds(10));
            drain();
        }
    }
    platform::ui::VTRingGroupController& group(int g) {
        return *page_->ringsView()->ringGroups()[g];
    }
    double fill(int g) { return group(g).presentationPercentage(0); }
    // Left to right along the row: the groups by their centres.
    std::vector<int> rowOrder() {
        std::vector<int> order = {kMove, kBrisk, kStand};
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return group(a).presentationCenter().x < group(b).presentationCenter().x;
        });
        return order;
    }

    // Declared before page_, so it is destroyed after it and the manual clock outlasts the page.
    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
    std::shared_ptr<RGGSActivityIntroductionAnimationViewController> page_;
    platform::Clock::TimePoint start_;
    int completedAt_ = -1;
};

TEST_F(IntroductionAnimationTest, RingsStartInsideOutAndCloseTogetherThenTheCompletionFollows) {
    build(0);
    play();
    struct Moment {
        int ms;
        bool standMoving, briskMoving, moveMoving;
    };
    // The samples must rise, since runTo() cannot go back. They bracket the starts: Stand is under
    // way by 50 ms, Brisk begins between 50 and 150, Move between 150 and 250. At 1490, one step
    // before the close, each ring is still short of full.
    for (const Moment& m : std::vector<Moment>{{50, true, false, false},
                                               {150, true, true, false},
                                               {250, true, true, true},
                                               {1490, true, true, true}}) {
        runTo(m.ms);
        SCOPED_TRACE(m.ms);
        EXPECT_EQ(fill(kStand) > 0, m.standMoving);
        EXPECT_EQ(fill(kBrisk) > 0, m.briskMoving);
        EXPECT_EQ(fill(kMove) > 0, m.moveMoving);
        for (int g : {kMove, kBrisk, kStand})
            EXPECT_LT(fill(g), 1) << g;
    }
    runTo(1500);
    for (int g : {kMove, kBrisk, kStand})
        EXPECT_NEAR(fill(g), 1, 1e-9) << g;
    EXPECT_FALSE(page_->threeRingGlyphsMoved());

    runTo(1800);
    EXPECT_TRUE(page_->threeRingGlyphsMoved());
    // One step before the end nothing has been reported, so this and the next sample pin the
    // completion to 2500 ms.
    runTo(2490);
    EXPECT_EQ(completedAt_, -1);
    EXPECT_TRUE(page_->titleLabel()->hasAnimations());
    runTo(2500);
    EXPECT_EQ(completedAt_, 2500);
    // The title's slide, begun 0.2 s before the description's, ends with it.
    EXPECT_FALSE(page_->titleLabel()->hasAnimations());
    EXPECT_FALSE(page_->descriptionLabel()->hasAnimations());
}

TEST_F(IntroductionAnimationTest, TheRowAndTheLabelsEndWhereTheLayoutDirectionPutsThem) {
    struct Case {
        WULayoutDirection direction;
        std::vector<int> row;
    };
    for (const Case& c :
         std::vector<Case>{{WULayoutDirection::LeftToRight, {kStand, kMove, kBrisk}},
                           {WULayoutDirection::RightToLeft, {kBrisk, kMove, kStand}}}) {
        const bool rtl = c.direction == WULayoutDirection::RightToLeft;
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        build(0, c.direction);
        page_->playWithCompletion({});
        const double W = page_->view()->bounds().size.width;
        const double H = page_->view()->bounds().size.height;
        // Both labels wait just below the screen.
        EXPECT_EQ(page_->titleLabel()->frame().minY(), H);
        EXPECT_EQ(page_->descriptionLabel()->frame().minY(), H);
        runTo(3000);

        EXPECT_EQ(rowOrder(), c.row);
        // Move takes the middle slot in both directions, so the row is measured from it: slot 0
        // lies at c0 - 45 and slot 2 at c0 + 45. With diameters of 40, that leaves 5 points
        // between rings.
        const double c0 = group(kMove).presentationCenter().x;
        for (int slot = 0; slot < 3; ++slot) {
            auto& g = group(c.row[slot]);
            EXPECT_DOUBLE_EQ(g.presentationCenter().x, c0 + (slot - 1) * 45);
            // Group centres are measured from the middle of the view, so 42 - H / 2 is 42 points
            // below its top edge.
            EXPECT_DOUBLE_EQ(g.presentationCenter().y, 42 - H / 2);
            EXPECT_DOUBLE_EQ(g.presentationDiameter(), 40);
            EXPECT_DOUBLE_EQ(g.presentationThickness(), 6);
        }
        // Each glyph sits at its ring's centre, in view coordinates, and shows.
        const std::vector<const WUView*> glyphs = {page_->moveIconView().get(),
                                                   page_->briskIconView().get(),
                                                   page_->standIconView().get()};
        for (int g : {kMove, kBrisk, kStand}) {
            EXPECT_EQ(glyphs[g]->presentationCenter(),
                      (Point{W / 2 + group(g).center().x, H / 2 + group(g).center().y}))
                << g;
            EXPECT_EQ(glyphs[g]->presentationAlpha(), 1) << g;
        }
        const Rect title = page_->titleLabel()->frame();
        if (rtl) {
            EXPECT_DOUBLE_EQ(title.maxX(), W - 4);
        } else {
            EXPECT_DOUBLE_EQ(title.minX(), 4);
        }
        EXPECT_EQ(page_->descriptionLabel()->frame().minX(), 4);
        // Restores the shared settings before the next case. The framework calls TearDown() again
        // after the test, so it must bear running twice. The next build() takes a new start_, so
        // runTo(3000) covers a full run there too.
        TearDown();
    }
}

TEST_F(IntroductionAnimationTest, SizesFollowTheDeviceVariant) {
    struct Case {
        int variant;
        std::vector<double> diameters;
        double thickness;
        double titleY;
        Rect description;
    };
    const double w0 = WUScreen::sizeForVariant(0).width, w1 = WUScreen::sizeForVariant(1).width;
    // Each diameter is smaller than the one outside it by twice the thickness (134 - 104 = 2 * 15,
    // 154 - 120 = 2 * 17), so neighbouring rings touch without overlapping.
    for (const Case& c : std::vector<Case>{
             {0, {134, 104, 74}, 15, 65, Rect{{4, 99}, {w0 - 5, 55}}},
             {1, {154, 120, 86}, 17, 75, Rect{{5, 110}, {w1 - 5, 70}}},
         }) {
        SCOPED_TRACE(c.variant);
        build(c.variant);
        // Read before playing, while the rings have their full size; the split later shrinks them.
        for (int g : {kMove, kBrisk, kStand}) {
            EXPECT_EQ(group(g).diameter(), c.diameters[g]) << g;
            EXPECT_EQ(group(g).thickness(), c.thickness) << g;
            EXPECT_EQ(group(g).center(), (Point{0, 5})) << g;
        }
        page_->playWithCompletion({});
        runTo(3000);
        EXPECT_EQ(page_->titleLabel()->frame().minY(), c.titleY);
        EXPECT_EQ(page_->descriptionLabel()->frame(), c.description);
        TearDown();
    }
}

TEST_F(IntroductionAnimationTest, LayoutRecentresTheGlyphsOnlyBeforeTheSplit) {
    build(0);
    auto& view = *page_->view();
    const auto glyphs = {page_->moveIconView(), page_->briskIconView(), page_->standIconView()};
    view.setFrame(Rect{{0, 0}, {100, 120}});
    view.layoutIfNeeded();
    for (const auto& g : glyphs) {
        EXPECT_EQ(g->center(), (Point{50, 60}));
        EXPECT_EQ(g->alpha(), 0);
    }
    EXPECT_EQ(page_->ringsView()->frame(), view.bounds());

    view.setFrame(WUScreen::bounds());
    view.layoutIfNeeded();
    play();
    runTo(3000);
    std::vector<Point> placed;
    for (const auto& g : glyphs)
        placed.push_back(g->center());
    view.setFrame(Rect{{0, 0}, {100, 120}});
    // Asks for a layout pass explicitly, so unchanged centres show that layout left the glyphs
    // alone, not that it was skipped.
    view.setNeedsLayout();
    view.layoutIfNeeded();
    size_t i = 0;
    for (const auto& g : glyphs)
        EXPECT_EQ(g->center(), placed[i++]);
}

} // namespace
