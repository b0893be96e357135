/*
 * Checks view animations, timers and the display link on a clock that moves only when a test moves
 * it, so a wait of an hour costs no real time. The fixture's advance() shifts the clock and then
 * runs the main loop, so work that has come due is done before the next expectation. The animation
 * tests change a model value inside a block and compare it with the presentation value at chosen
 * instants.
 */
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/JXTimer.h"
#include "platform/ui/WUDisplayLink.h"
#include "platform/ui/WUView.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using namespace std::chrono_literals;
using platform::Clock;

namespace {

class AnimationTest : public ::testing::Test {
protected:
    // The predicate never holds, so the loop ends at its deadline, which is the clock's new time.
    // Calling the clock alone would move the time but leave due work unrun.
    void advance(Clock::Duration d) {
        clock_->advance(d);
        platform::dispatch::runMainUntil([] { return false; }, Clock::now());
    }

    // Declared before the view, so the manual clock is installed before the view is made and goes
    // only after the view has released its hold.
    std::unique_ptr<platform::ManualClock> clock_ = Clock::installManual();
    std::shared_ptr<WUView> view = std::make_shared<WUView>(makeRect(0, 0, 10, 10));
};

} // namespace

TEST_F(AnimationTest, PresentationMovesAlongTheCurveAndTheCompletionRunsAtTheEnd) {
    struct Case {
        const char* name;
        unsigned options;
        // Progress along the curve at half the duration, not the alpha itself: alpha falls from 1
        // to 0, so 1 - midway is expected.
        double midway;
    } cases[] = {
        {"linear", WUViewAnimationOptionCurveLinear, 0.5},
        {"ease out", WUViewAnimationOptionCurveEaseOut, WUViewAnimation::curve(0x20000, 0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setAlpha(1);
        std::vector<bool> completions;
        // With a delay of 0.5 s and a duration of 2 s, the curve starts at 0.5 s, is half done at
        // 1.5 s and ends at 2.5 s.
        WUView::animateWithDuration(
            2, 0.5, c.options, [&] { view->setAlpha(0); },
            [&](bool finished) { completions.push_back(finished); });
        EXPECT_EQ(view->alpha(), 0); // the model at once
        EXPECT_EQ(view->presentationAlpha(), 1);
        advance(500ms); // the delay
        EXPECT_EQ(view->presentationAlpha(), 1);
        advance(1s);
        EXPECT_NEAR(view->presentationAlpha(), 1 - c.midway, 1e-6);
        advance(1s - 1ms);
        EXPECT_GT(view->presentationAlpha(), 0);
        // The steps so far add up to 2.5 s less 1 ns, the last instant at which the completion
        // must still be waiting.
        advance(1ms - 1ns);
        EXPECT_TRUE(completions.empty());
        advance(1ns);
        EXPECT_EQ(view->presentationAlpha(), 0);
        EXPECT_EQ(completions, std::vector<bool>{true});
        EXPECT_FALSE(view->hasAnimations());
    }
    EXPECT_GT(WUViewAnimation::curve(0x20000, 0.5), 0.5); // ease out is ahead at half time
}

TEST_F(AnimationTest, BeginFromCurrentStateStartsWhereTheScreenIs) {
    view->setCenter(Point{0, 0});
    WUView::animateWithDuration(1, 0, WUViewAnimationOptionCurveLinear, [&] {
        view->setCenter(Point{100, 0});
    });
    advance(500ms);
    ASSERT_NEAR(view->presentationCenter().x, 50, 1e-6);
    struct Case {
        const char* name;
        unsigned options;
        // Where the second animation must start. Halfway to 200 that gives 150 from the model
        // value and 125 from the current state.
        double startX;
    } cases[] = {
        {"from the model value", WUViewAnimationOptionCurveLinear, 100},
        {"from the current state",
         WUViewAnimationOptionCurveLinear | WUViewAnimationOptionBeginFromCurrentState, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case, so no animation from the previous case is still attached.
        auto v = std::make_shared<WUView>();
        v->setCenter(Point{0, 0});
        WUView::animateWithDuration(1, 0, WUViewAnimationOptionCurveLinear, [&] {
            v->setCenter(Point{100, 0});
        });
        advance(500ms);
        WUView::animateWithDuration(1, 0, c.options, [&] { v->setCenter(Point{200, 0}); });
        EXPECT_NEAR(v->presentationCenter().x, c.startX, 1e-6);
        advance(500ms);
        EXPECT_NEAR(v->presentationCenter().x, (c.startX + 200) / 2, 1e-6);
    }
}

TEST_F(AnimationTest, RepeatWithAutoreverseGoesThereAndBackAndNeverCompletes) {
    view->setAlpha(0);
    int completions = 0;
    WUView::animateWithDuration(
        1, 0,
        WUViewAnimationOptionCurveLinear | WUViewAnimationOptionRepeat |
            WUViewAnimationOptionAutoreverse,
        [&] { view->setAlpha(1); }, [&](bool) { ++completions; });
    struct Point {
        Clock::Duration at;
        // One cycle lasts 2 s: at 1250 ms the way back is a quarter done, giving 1 - 0.25 = 0.75,
        // and 2250 ms is 0.25 s into the second cycle.
        double alpha;
    } points[] = {{250ms, 0.25}, {750ms, 0.75}, {1250ms, 0.75}, {1750ms, 0.25}, {2250ms, 0.25}};
    Clock::Duration elapsed{};
    for (const Point& p : points) {
        advance(p.at - elapsed);
        elapsed = p.at;
        EXPECT_NEAR(view->presentationAlpha(), p.alpha, 1e-6);
    }
    advance(1h);
    EXPECT_TRUE(view->hasAnimations());
    EXPECT_EQ(completions, 0);
    view->removeAllAnimations();
    // No time passes, but the main loop runs, so a completion queued by the removal is delivered.
    advance(0ns);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(view->presentationAlpha(), 1);
}

TEST_F(AnimationTest, TimersAndTheDisplayLinkRunOnTheClock) {
    int fired = 0;
    auto once = JXTimer::scheduledTimerWithTimeInterval(0.5, false, [&](JXTimer&) { ++fired; });
    advance(499ms);
    EXPECT_EQ(fired, 0);
    advance(1ms);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(once->isValid());
    int frames = 0;
    WUDisplayLink link([&](WUDisplayLink&) { ++frames; });
    link.addToRunLoop();
    // The division truncates to 16,666,666 ns, and the extra 1 makes 60 steps total 1,000,000,020
    // ns. Without it they would stop 40 ns short of a second and the last frame might not be due.
    for (int i = 0; i < 60; ++i)
        advance(std::chrono::nanoseconds(1'000'000'000 / 60 + 1));
    EXPECT_EQ(frames, 60);
    link.invalidate();
    advance(1s);
    EXPECT_EQ(frames, 60);
}
