#pragma once

#include "platform/ui/WUScrollTest.h"
#include "platform/ui/WUView.h"
#include "platform/ui/ZUICCrownInputSequencer.h"

#include <memory>

namespace platform::ui {

class WUScrollView;

class WUScrollViewDelegate {
public:
    virtual ~WUScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(WUScrollView&) {}
    // `target` is where the drag would come to rest; the delegate may move it.
    virtual void scrollViewWillEndDragging(WUScrollView&, Point velocity, Point* target) {}
    virtual void scrollViewDidEndDragging(WUScrollView&, bool willDecelerate) {}
    virtual void scrollViewDidEndDecelerating(WUScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(WUScrollView&) {}
};

enum class WUScrollViewContentInsetAdjustmentBehavior {
    Automatic = 0,
    ScrollableAxes = 1,
    Never = 2,
    Always = 3
};

// Content larger than the view, moved by drags (and the crown when first responder); the
// offset is the bounds' origin.
class WUScrollView : public WUView, public ZUICCrownInputSequencerDelegate {
public:
    // How long the glide to a drag's resting place takes.
    static constexpr double kDecelerationSeconds = 0.3;
    // At the normal rate, a drag's velocity carries it this many seconds on.
    static constexpr double kProjectionSeconds = 0.2;
    static constexpr double kDecelerationRateNormal = 0.998;
    static constexpr double kDecelerationRateFast = 0.99;
    // zuic_setCrownInputScrollDirection: the crown scrolls the content up and down.
    static constexpr int kCrownInputScrollDirectionVertical = 2;

    explicit WUScrollView(Rect frame = {}) : WUView(frame) { setClipsToBounds(true); }
    std::string className() const override { return "WUScrollView"; }

    Size contentSize;
    std::weak_ptr<WUScrollViewDelegate> delegate;
    bool scrollEnabled = true;
    // Space kept around the content; nothing here adjusts it, whatever the behaviour.
    WUEdgeInsets contentInset;
    WUScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior =
        WUScrollViewContentInsetAdjustmentBehavior::Automatic;
    // A drag comes to rest on a multiple of the bounds' size.
    bool pagingEnabled = false;
    // A drag that starts along one axis stays on it.
    bool directionalLockEnabled = false;
    // A tap on the status bar scrolls back to the top.
    bool scrollsToTop = true;
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    // How far a released drag glides on: closer to 1 goes further.
    double decelerationRate = kDecelerationRateNormal;

    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    // The nearest offset that shows no space beyond the content and its insets.
    Point clampedOffset(Point offset) const;
    // The least scroll that brings `rect` (in content coordinates) into view.
    void scrollRectToVisible(Rect rect, bool animated);
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    bool isScrollAnimating() const { return scrollAnimating_; }
    int indicatorFlashes() const { return indicatorFlashes_; }
    void flashScrollIndicators() { ++indicatorFlashes_; }

    // The crown: made on first use, moving the content while the direction is vertical and
    // this view is first responder.
    ZUICCrownInputSequencer& zuic_crownInputSequencer();
    void zuic_setCrownInputScrollDirection(int direction) { crownDirection_ = direction; }
    int zuic_crownInputScrollDirection() const { return crownDirection_; }
    void zuic_flashCrownIndicator() { zuic_crownInputSequencer().flashIndicator(); }
    bool canBecomeFirstResponder() const override { return true; }
    bool _wheelChangedWithEvent(double revolutions) override;
    void crownInputSequencerOffsetDidChange(ZUICCrownInputSequencer& sequencer) override;

    // The built-in performance tests, reported to the application: down to the bottom
    // `iterations` times, or down and back up; `delta` points a frame.
    void _performScrollTestToBottom(const std::string& testName, int iterations, double delta);
    void _performScrollTest(const std::string& testName, int iterations, double delta);

    void touchesBegan(WUTouch& touch) override;
    void touchesMoved(WUTouch& touch) override;
    void touchesEnded(WUTouch& touch) override;
    void touchesCancelled(WUTouch& touch) override;

protected:
    // Told after every change of the offset, however it came.
    virtual void contentOffsetDidChange() {}
    // Where a released drag comes to rest, before the delegate sees it: by default where its
    // speed carries it, on a page boundary when paging.
    virtual Point restingPlace(Point at) const;
    Point projectedRestingPlace(Point at) const;
    // How far the finger went since it came down.
    Point dragDistance() const {
        return {lastPoint_.x - touchStart_.x, lastPoint_.y - touchStart_.y};
    }

private:
    void moveTo(Point offset);
    Point lockedToAxis(Point offset) const;
    void startScrollTest(const std::string& name, int iterations, double delta,
                         WUScrollTest::Course course);
    void glideTo(Point target, bool fromDrag);

    bool dragging_ = false;
    bool decelerating_ = false;
    Point touchStart_;
    Point offsetStart_;
    Point lastPoint_;
    Clock::TimePoint lastTime_;
    Point velocity_;
    enum class Axis { None, Horizontal, Vertical } lockedAxis_ = Axis::None;
    bool scrollAnimating_ = false;
    int indicatorFlashes_ = 0;
    int crownDirection_ = 0;
    std::shared_ptr<ZUICCrownInputSequencer> crown_;
    std::unique_ptr<WUScrollTest> scrollTest_;
    // The test before, kept a while: a new test may start from the old one's last frame.
    std::unique_ptr<WUScrollTest> previousTest_;
};

} // namespace platform::ui
