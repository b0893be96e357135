/*
 * Checks how a view shows a whole number and rolls to the next, and with it a factory that caches
 * labels by text and the ring content that places the number above a total. A test usually takes a
 * view from showing(), asks for another number, then moves time by hand with advance() or
 * settle(). The clock stands still in between, so what is read straight after a request is the
 * very start of a roll. The device variant is global state and goes back to 0 after each test.
 */
#include "activity/app/RGCustomLabelFactory.h"
#include "activity/app/RGOdometerNumberView.h"
#include "activity/app/RGRingContentView.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/WUScreen.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace ringdial;
using platform::ui::WUScreen;

namespace {

// The rolling number on the manual clock.
class RollingNumberTest : public ::testing::Test {
protected:
    // Pending work runs first, while clock_ is still installed: the member is destroyed after
    // TearDown returns.
    void TearDown() override {
        drain();
        WUScreen::setDeviceVariant(0);
    }
    // The predicate never holds, so the deadline alone ends the run, and that is the present
    // moment. Work already due is done without waiting for later work.
    static void drain() {
        platform::dispatch::runMainUntil([] { return false; }, platform::Clock::now());
    }
    void advance(double seconds) {
        clock_->advance(std::chrono::duration_cast<platform::Clock::Duration>(
            std::chrono::duration<double>(seconds)));
        drain();
    }
    // Each roll step starts when the one before ends.
    void settle() {
        // Five short advances rather than one of five seconds, because a following step gets its
        // start time once the one before has ended. The longest rolls in these tests have three
        // steps, so five are enough.
        for (int step = 0; step < 5; ++step)
            advance(1);
    }
    // The ring content view is a temporary here. The returned pointer keeps its value label alive
    // for the test.
    static std::shared_ptr<RGOdometerNumberView> showing(uint32_t number) {
        auto view = std::make_shared<RGRingContentView>()->valueLabel();
        view->changePresentedNumberTo(number, true);
        return view;
    }
    // Most significant first, as read.
    static std::string shown(const RGOdometerNumberView& view) {
        // The digit views are held units first, so each text is put in front: for 97 the text
        // grows from "7" to "97".
        std::string text;
        for (const auto& digit : view.digitViews())
            text = digit->currentVisibleLabel()->text + text;
        return text;
    }
    // The step each digit view is in: the duration of its arriving label's move, 0 if none.
    static std::vector<double> turning(const RGOdometerNumberView& view) {
        // The result keeps the units-first order of the digit views: {0.5, 0} for a two-digit
        // number means that the units turn for half a second while the tens stand still.
        std::vector<double> durations;
        for (const auto& digit : view.digitViews()) {
            double d = 0;
            for (const auto& label : digit->subviews()) {
                if (label != digit->currentVisibleLabel() && !label->animations().empty())
                    d = std::chrono::duration<double>(label->animations().back().duration).count();
            }
            durations.push_back(d);
        }
        return durations;
    }

    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
};

} // namespace

TEST_F(RollingNumberTest, SmallRisesRollAndEveryOtherChangeBuildsTheNumberAgain) {
    struct Case {
        uint32_t from, to;
        bool rolls;
    };
    // A change rolls when it is a rise of 1 to 3 with the same number of digits, starting above 0.
    // So 5 to 8 rolls and 5 to 9 does not, 99 to 100 gains a digit, and 0 to 2 is built again
    // although the rise is small.
    const std::vector<Case> cases = {
        {0, 2, false}, {99, 100, false}, {5, 4, false},    {5, 9, false},
        {5, 8, true},  {97, 99, true},   {109, 110, true}, {1000, 1003, true},
    };
    for (const Case& c : cases) {
        auto view = showing(c.from);
        advance(2);
        const auto before = view->digitViews();
        view->changePresentedNumberTo(c.to, true);
        // A roll turns the digit views that are there, while a rebuild replaces them, so the
        // identity of the units view tells the two apart.
        const bool kept = view->digitViews().front() == before.front();
        EXPECT_EQ(kept, c.rolls) << c.from << " to " << c.to;
        EXPECT_EQ(view->isAnimating(), c.rolls) << c.from << " to " << c.to;
        settle();
        EXPECT_EQ(shown(*view), std::to_string(c.to)) << c.from << " to " << c.to;
        EXPECT_EQ(view->currentNumber(), c.to);
        EXPECT_FALSE(view->isAnimating());
    }
}

TEST_F(RollingNumberTest, ARollStepsThroughEachNumberTurningOnlyTheDigitsThatChange) {
    auto view = showing(97);
    advance(2);
    view->changePresentedNumberTo(99, true);
    // The last step of a roll takes a whole second and the one before it half of that. Going from
    // 97 to 99 therefore lasts 1.5 seconds, and currentNumber() passes through 98 on the way.
    EXPECT_EQ(turning(*view), (std::vector<double>{0.5, 0})) << "97 to 98 in half a second";
    advance(0.5);
    EXPECT_EQ(view->currentNumber(), 98u);
    EXPECT_EQ(shown(*view), "98");
    EXPECT_EQ(turning(*view), (std::vector<double>{1, 0})) << "98 to 99 in a second";
    advance(1);
    EXPECT_EQ(shown(*view), "99");
    EXPECT_FALSE(view->isAnimating());

    auto carry = showing(109);
    advance(2);
    // One step is also the last step, so it takes the full second. The units go from 9 to 0 and
    // the tens from 0 to 1, while the hundreds keep their 1.
    carry->changePresentedNumberTo(110, true);
    EXPECT_EQ(turning(*carry), (std::vector<double>{1, 1, 0})) << "units and tens at once";
    advance(1);
    EXPECT_EQ(shown(*carry), "110");
    for (const auto& digit : carry->digitViews())
        EXPECT_EQ(digit->subviews().size(), 1u) << "the old label stayed";
}

TEST_F(RollingNumberTest, TheShownNumberAgainDoesNothingButPresentingItRebuilds) {
    auto view = showing(0);
    EXPECT_EQ(shown(*view), "0");
    ASSERT_EQ(view->digitViews().size(), 1u);
    const auto before = view->digitViews();
    // changePresentedNumberTo() leaves the digits alone when the number is already shown.
    // presentNumber() below makes new ones even for the same number.
    view->changePresentedNumberTo(0, true);
    EXPECT_EQ(view->digitViews(), before);
    view->presentNumber(0, true);
    ASSERT_EQ(view->digitViews().size(), 1u);
    EXPECT_NE(view->digitViews(), before);
    EXPECT_EQ(view->subviews().size(), 1u) << "the old digits stayed";
}

TEST_F(RollingNumberTest, APresentationAskedMidRollWaitsForTheStep) {
    auto view = showing(5);
    advance(2);
    view->changePresentedNumberTo(7, true);
    // The roll is on its way from 5 to 6, so the new number is held back until that step ends
    // after half a second. It then takes the place of the remaining step to 7.
    view->presentNumber(42, true);
    EXPECT_EQ(view->currentNumber(), 5u);
    EXPECT_EQ(shown(*view), "5");
    advance(0.5); // the first of two steps
    EXPECT_EQ(view->currentNumber(), 42u);
    EXPECT_EQ(shown(*view), "42");
    // Time enough for the dropped step to 7 to show itself, had it stayed scheduled.
    settle();
    EXPECT_EQ(view->currentNumber(), 42u) << "the roll went on after the presentation";
}

TEST_F(RollingNumberTest, SizesFollowTheDigitsAndAViewWithoutDigitsIsEmpty) {
    RGOdometerNumberView empty;
    EXPECT_EQ(empty.sizeThatFits({50, 50}), (platform::ui::Size{0, 0}));
    auto view = showing(123);
    const auto size = view->sizeThatFits({});
    EXPECT_GT(size.width, 0);
    // Presenting a number also sizes the view's frame to fit it, with no layout pass asked for
    // here.
    EXPECT_EQ(view->frame().size, view->sizeForNumber(123));
    EXPECT_LT(view->sizeForNumber(1).width, view->sizeForNumber(11).width);
    view->resetNumber();
    EXPECT_EQ(view->sizeThatFits({}), (platform::ui::Size{0, 0}));
    EXPECT_TRUE(view->subviews().empty());
}

TEST_F(RollingNumberTest, TheFactoryKeepsOneLabelPerText) {
    RGCustomLabelFactory factory;
    const auto one = factory.labelForKey("1");
    EXPECT_EQ(factory.labelForKey("1"), one);
    EXPECT_NE(factory.labelForKey("2"), one);
    EXPECT_EQ(one->text, "1");
    // Clearing the cache makes the next request for a known text build a new label.
    factory.clearCache();
    EXPECT_NE(factory.labelForKey("1"), one);
}

TEST_F(RollingNumberTest, FontSizesShrinkWithTheDigitCountDownToAFloor) {
    struct Case {
        int variant;
        std::vector<float> sizes; // for 1 to 9 digits
    };
    // Up to three digits share the largest size; each further digit takes off 11 on variant 0 and
    // 8 on variant 1, but the size stops at 8. On variant 0, six digits give 47 - 33 = 14, and
    // seven would give 3, so 8 is used.
    const std::vector<Case> cases = {
        {0, {47, 47, 47, 36, 25, 14, 8, 8, 8}},
        {1, {52, 52, 52, 44, 36, 28, 20, 12, 8}},
    };
    for (const Case& c : cases) {
        WUScreen::setDeviceVariant(c.variant);
        for (unsigned digits = 1; digits <= 9; ++digits)
            EXPECT_EQ(RGOdometerNumberView::fontSizeForOdometerNumberOfDigits(digits),
                      c.sizes[digits - 1])
                << c.variant << ", " << digits << " digits";
    }
    WUScreen::setDeviceVariant(0);
    auto view = showing(12345678);
    EXPECT_EQ(view->font.pointSize(), 8);
    EXPECT_GT(view->frame().size.width, 0) << "eight digits are drawable";
}

TEST_F(RollingNumberTest, TheRingContentClosesUpForLongNumbers) {
    struct Case {
        uint32_t number;
        double closer;
    };
    // Beyond three digits, each digit brings the two labels 2 points closer to the centre from
    // either side. For 1234 the value sits 22 above its centred place instead of 24, and the total
    // 9 below instead of 11.
    const std::vector<Case> cases = {{123, 0}, {1234, 2}, {12345, 4}};
    for (const Case& c : cases) {
        auto content = std::make_shared<RGRingContentView>(platform::ui::Rect{{0, 0}, {100, 100}});
        content->setTotal("/500");
        content->valueLabel()->changePresentedNumberTo(c.number, true);
        content->setNeedsLayout();
        content->layoutIfNeeded();
        const auto value = content->valueLabel()->frame();
        const auto total = content->totalLabel()->frame();
        // The top edge that would centre a label in the 100-point-high content, rounded to the
        // pixel grid at scale 2.
        const auto centred = [](const platform::ui::Rect& r) {
            return platform::ui::WURoundToViewScale(50 - r.size.height / 2, 2);
        };
        EXPECT_DOUBLE_EQ(value.origin.y, centred(value) - 24 + c.closer) << c.number;
        EXPECT_DOUBLE_EQ(total.origin.y, centred(total) + 11 - c.closer) << c.number;
    }
}
