#include "platform/ui/WUScrollView.h"
#include "tests/platform/ui/toolkit/SampleAppFixture.h"

#include <cmath>
#include <limits>

using namespace platform::ui;

namespace {

class Recorder : public WUScrollViewDelegate {
public:
    void scrollViewDidScroll(WUScrollView&) override { ++scrolls; }
    void scrollViewWillEndDragging(WUScrollView&, Point, Point* target) override {
        proposed = *target;
        if (adjust)
            *target = *adjust;
        log.push_back("willEndDragging");
    }
    void scrollViewDidEndDragging(WUScrollView&, bool decelerate) override {
        log.push_back(decelerate ? "didEndDragging decelerating" : "didEndDragging");
    }
    void scrollViewDidEndDecelerating(WUScrollView&) override {
        log.push_back("didEndDecelerating");
    }
    void scrollViewDidEndScrollingAnimation(WUScrollView&) override {
        log.push_back("didEndScrollingAnimation");
    }
    int scrolls = 0;
    Point proposed;
    std::optional<Point> adjust;
    std::vector<std::string> log;
};

class ScrollViewTest : public testsupport::SampleAppFixture {
protected:
    std::shared_ptr<WUScrollView> addScrollView() {
        auto scroll = std::make_shared<WUScrollView>(makeRect(0, 0, 100, 100));
        scroll->contentSize = {300, 1000};
        scroll->delegate = recorder;
        screen().addSubview(scroll);
        return scroll;
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

} // namespace

TEST_F(ScrollViewTest, ADragRestsWhereItsSpeedPagingInsetsAndLockLetIt) {
    struct Case {
        const char* name;
        std::function<void(WUScrollView&)> setUp;
        Point from, to;
        std::function<void(Point rest)> check;
    } cases[] = {
        {"normal rate glides past the finger",
         [](WUScrollView&) {},
         {50, 90},
         {50, 20},
         [](Point rest) { EXPECT_GT(rest.y, 120); }},
        {"fast rate stops sooner",
         [](WUScrollView& s) { s.decelerationRate = WUScrollView::kDecelerationRateFast; },
         {50, 90},
         {50, 20},
         [](Point rest) {
             EXPECT_GT(rest.y, 70);
             EXPECT_LT(rest.y, 100);
         }},
        {"paging rests one page on",
         [](WUScrollView& s) { s.pagingEnabled = true; },
         {50, 90},
         {50, 20},
         [](Point rest) { EXPECT_DOUBLE_EQ(rest.y, 100); }},
        {"insets let it past the top",
         [](WUScrollView& s) {
             s.contentInset = {20, 0, 0, 0};
         },
         {50, 10},
         {50, 90},
         [](Point rest) { EXPECT_DOUBLE_EQ(rest.y, -20); }},
        {"a vertical start keeps x",
         [](WUScrollView& s) { s.directionalLockEnabled = true; },
         {90, 90},
         {60, 20},
         [](Point rest) {
             EXPECT_DOUBLE_EQ(rest.x, 0);
             EXPECT_GT(rest.y, 70);
         }},
        {"without lock x moves too",
         [](WUScrollView&) {},
         {90, 90},
         {60, 20},
         [](Point rest) { EXPECT_GT(rest.x, 20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scroll = addScrollView();
        recorder->log.clear();
        c.setUp(*scroll);
        ASSERT_TRUE(driver->swipe(c.from, c.to));
        driver->advance(WUScrollView::kDecelerationSeconds);
        c.check(scroll->contentOffset());
        EXPECT_FALSE(scroll->isDecelerating());
        scroll->removeFromSuperview();
    }
}

TEST_F(ScrollViewTest, TheDelegateHearsEachStageAndMayMoveTheTarget) {
    auto scroll = addScrollView();
    recorder->adjust = Point{0, 500};
    ASSERT_TRUE(driver->swipe({50, 90}, {50, 20}));
    EXPECT_TRUE(scroll->isDecelerating());
    driver->advance(WUScrollView::kDecelerationSeconds);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 500);
    EXPECT_GT(recorder->scrolls, 2);

    // An animated scroll ends in its own callback; a target out of range is clamped.
    scroll->scrollRectToVisible(makeRect(0, 950, 10, 50), true);
    EXPECT_TRUE(scroll->isScrollAnimating());
    driver->advance(WUScrollView::kDecelerationSeconds);
    EXPECT_FALSE(scroll->isScrollAnimating());
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 900);
    scroll->setContentOffset({0, std::numeric_limits<double>::quiet_NaN()});
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 900);
    recorder->adjust = Point{0, 1e9};
    ASSERT_TRUE(driver->swipe({50, 90}, {50, 20})); // at the end already: nowhere to glide
    driver->advance(WUScrollView::kDecelerationSeconds);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 900);
    EXPECT_EQ(recorder->log,
              (std::vector<std::string>{"willEndDragging", "didEndDragging decelerating",
                                        "didEndDecelerating", "didEndScrollingAnimation",
                                        "willEndDragging", "didEndDragging"}));
}

TEST_F(ScrollViewTest, TheCrownScrollsTheFirstResponderOnlyInTheVerticalDirection) {
    auto scroll = addScrollView();
    ASSERT_TRUE(scroll->becomeFirstResponder());
    // No direction: the turn goes up the tree, where nothing takes it.
    EXPECT_FALSE(driver->rotateCrown(1));
    scroll->zuic_setCrownInputScrollDirection(WUScrollView::kCrownInputScrollDirectionVertical);
    EXPECT_TRUE(driver->rotateCrown(1));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y,
                     ZUICCrownInputSequencer::kDefaultOffsetPerRevolution);
    EXPECT_TRUE(driver->rotateCrown(100));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 900);
    EXPECT_TRUE(driver->rotateCrown(-100));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    scroll->zuic_flashCrownIndicator();
    EXPECT_EQ(scroll->zuic_crownInputSequencer().indicatorFlashes(), 1);
}

namespace {

class CrownLog : public ZUICCrownInputSequencerDelegate {
public:
    void crownInputSequencerOffsetDidChange(ZUICCrownInputSequencer& s) override {
        offsets.push_back(s.offset());
    }
    void crownInputSequencerIdleDidChange(ZUICCrownInputSequencer& s) override {
        idles.push_back(s.isIdle());
    }
    std::vector<double> offsets;
    std::vector<bool> idles;
};

} // namespace

TEST_F(ScrollViewTest, TheSequencerClampsItsOffsetAndGoesIdleAfterRest) {
    auto crown = std::make_shared<ZUICCrownInputSequencer>();
    auto log = std::make_shared<CrownLog>();
    crown->delegate = log;
    crown->setEnd(100);
    crown->updateWithCrownInputEvent(0.5);
    crown->updateWithCrownInputEvent(3);
    crown->updateWithCrownInputEvent(3); // already at the end: no change told
    crown->screenSpaceMultiplier = 1.6;
    crown->updateWithCrownInputEvent(-0.5);
    crown->updateWithCrownInputEvent(-10);
    crown->updateWithCrownInputEvent(std::numeric_limits<double>::infinity());
    crown->setOffset(std::nan(""));
    EXPECT_EQ(log->offsets, (std::vector<double>{20, 100, 68, 0}));
    EXPECT_FALSE(crown->isIdle());
    driver->advance(ZUICCrownInputSequencer::kIdleSeconds / 2);
    crown->updateWithCrownInputEvent(0.1); // a turn before rest keeps it busy
    driver->advance(ZUICCrownInputSequencer::kIdleSeconds / 2);
    EXPECT_FALSE(crown->isIdle());
    driver->advance(ZUICCrownInputSequencer::kIdleSeconds);
    EXPECT_TRUE(crown->isIdle());
    EXPECT_EQ(log->idles, (std::vector<bool>{false, true}));
    // A range given backwards still holds the offset inside it.
    crown->setStart(50);
    crown->setEnd(10);
    EXPECT_DOUBLE_EQ(crown->offset(), 10);
}
