#pragma once

#include "platform/ui/WUScrollTest.h"
#include "platform/ui/WUView.h"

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

// Content larger than the view, moved by drags (and the crown when first responder); the
// offset is the bounds' origin.
class WUScrollView : public WUView {
public:
    // How long the glide to a drag's resting place takes.
    static constexpr double kDecelerationSeconds = 0.3;
    // A drag's velocity carries it this many seconds on.
    static constexpr double kProjectionSeconds = 0.2;

    explicit WUScrollView(Rect frame = {}) : WUView(frame) { setClipsToBounds(true); }
    std::string className() const override { return "WUScrollView"; }

    Size contentSize;
    std::weak_ptr<WUScrollViewDelegate> delegate;
    bool scrollEnabled = true;

    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    // The nearest offset that shows no space beyond the content.
    Point clampedOffset(Point offset) const;
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    // The built-in performance tests, reported to the application: down to the bottom
    // `iterations` times, or down and back up; `delta` points a frame.
    void _performScrollTestToBottom(const std::string& testName, int iterations, double delta);
    void _performScrollTest(const std::string& testName, int iterations, double delta);

    void touchesBegan(WUTouch& touch) override;
    void touchesMoved(WUTouch& touch) override;
    void touchesEnded(WUTouch& touch) override;
    void touchesCancelled(WUTouch& touch) override;

private:
    void moveTo(Point offset);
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
    std::unique_ptr<WUScrollTest> scrollTest_;
    // The test before, kept a while: a new test may start from the old one's last frame.
    std::unique_ptr<WUScrollTest> previousTest_;
};

} // namespace platform::ui
