/*
 * Scrolls by moving the origin of the view's bounds, which is the content offset. Drags, crown
 * turns, animations and direct calls all end in moveTo(), the one place that changes it and tells
 * the delegate. A drag records its start in touchesBegan(), follows the finger in touchesMoved(),
 * and in touchesEnded() picks a resting place and glides there.
 */
#include "platform/ui/WUScrollView.h"

#include "platform/log/Logger.h"
#include "platform/ui/WUTouch.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {
const platform::log::Logger& scrollLog() {
    static const platform::log::Logger log("com.velbin.zestra", "scroll");
    return log;
}
} // namespace

// Content 500 high in a view of 170, with insets of 10 above and 20 below, allows -10 to 350.
// Content smaller than the view would put the end before the start, so the max pins both to the
// start; std::clamp needs that order too. An offset that is not finite yields the current one.
Point WUScrollView::clampedOffset(Point o) const {
    const Size b = bounds().size;
    const WUEdgeInsets& in = contentInset;
    const double maxX = std::max(-in.left, contentSize.width + in.right - b.width);
    const double maxY = std::max(-in.top, contentSize.height + in.bottom - b.height);
    if (!std::isfinite(o.x) || !std::isfinite(o.y))
        return contentOffset();
    return {std::clamp(o.x, -in.left, maxX), std::clamp(o.y, -in.top, maxY)};
}

void WUScrollView::scrollRectToVisible(Rect r, bool animated) {
    const Rect b = bounds();
    Point to = b.origin;
    if (r.maxY() > b.maxY())
        to.y = r.maxY() - b.size.height;
    // Checked after the far edge and against the new position, so a rect taller than the view ends
    // up showing its top. The horizontal pair works the same way.
    if (r.minY() < to.y)
        to.y = r.minY();
    if (r.maxX() > b.maxX())
        to.x = r.maxX() - b.size.width;
    if (r.minX() < to.x)
        to.x = r.minX();
    setContentOffset(clampedOffset(to), animated);
}

// Made on first use. shared_from_this() needs the view to be owned by a shared_ptr already, so
// this must not be called from a constructor.
ZUICCrownInputSequencer& WUScrollView::zuic_crownInputSequencer() {
    if (!crown_) {
        crown_ = std::make_shared<ZUICCrownInputSequencer>();
        crown_->delegate = std::static_pointer_cast<WUScrollView>(shared_from_this());
    }
    return *crown_;
}

// The range and offset must be set before the event is passed on, as the turn is applied to them.
// The huge offsets clamp to the two ends of the content.
bool WUScrollView::_wheelChangedWithEvent(double revolutions) {
    if (crownDirection_ != kCrownInputScrollDirectionVertical || !scrollEnabled)
        return WUView::_wheelChangedWithEvent(revolutions);
    ZUICCrownInputSequencer& crown = zuic_crownInputSequencer();
    // The content may have moved by drags since the last turn: start from where it is.
    crown.setStart(clampedOffset({0, -1e18}).y);
    crown.setEnd(clampedOffset({0, 1e18}).y);
    crown.setOffset(contentOffset().y);
    crown.updateWithCrownInputEvent(revolutions);
    return true;
}

void WUScrollView::crownInputSequencerOffsetDidChange(ZUICCrownInputSequencer& crown) {
    moveTo({contentOffset().x, crown.offset()});
}

// Takes the offset as given, without clamping. An unchanged offset returns early, so the delegate
// hears only of real moves, and after the bounds are already updated.
void WUScrollView::moveTo(Point offset) {
    Rect b = bounds();
    if (b.origin == offset)
        return;
    b.origin = offset;
    setBounds(b);
    contentOffsetDidChange();
    if (auto d = delegate.lock())
        d->scrollViewDidScroll(*this);
}

void WUScrollView::glideTo(Point target, bool fromDrag) {
    decelerating_ = fromDrag;
    scrollAnimating_ = !fromDrag;
    std::weak_ptr<WUView> weak = weak_from_this();
    // The completion holds the view weakly, so an animation does not keep it alive. It clears both
    // flags before calling the delegate, which therefore sees the view at rest.
    animateWithDuration(
        kDecelerationSeconds, 0, 0x20000 /* ease out */, [&] { moveTo(target); },
        [weak, fromDrag](bool) {
            auto self = std::static_pointer_cast<WUScrollView>(weak.lock());
            if (!self)
                return;
            self->decelerating_ = false;
            self->scrollAnimating_ = false;
            if (auto d = self->delegate.lock()) {
                if (fromDrag)
                    d->scrollViewDidEndDecelerating(*self);
                else
                    d->scrollViewDidEndScrollingAnimation(*self);
            }
        });
}

// Rejects NaN and infinity, but does not clamp: a finite offset beyond the content is accepted.
void WUScrollView::setContentOffset(Point offset, bool animated) {
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return scrollLog().error("Ignoring content offset (%f, %f)", offset.x, offset.y);
    if (animated)
        glideTo(offset, false);
    else
        moveTo(offset);
}

void WUScrollView::startScrollTest(const std::string& name, int iterations, double delta,
                                   WUScrollTest::Course course) {
    // The replaced test is kept until the next one starts. A new test may be started from a report
    // made inside the old one's finish(), and destroying it then would free an object whose code
    // is still running.
    previousTest_ = std::move(scrollTest_);
    scrollTest_ =
        std::make_unique<WUScrollTest>(std::static_pointer_cast<WUScrollView>(shared_from_this()),
                                       name, iterations, delta, course);
    scrollTest_->start();
}

void WUScrollView::_performScrollTestToBottom(const std::string& testName, int iterations,
                                              double delta) {
    startScrollTest(testName, iterations, delta, WUScrollTest::Course::DownOnly);
}

void WUScrollView::_performScrollTest(const std::string& testName, int iterations, double delta) {
    startScrollTest(testName, iterations, delta, WUScrollTest::Course::DownAndUp);
}

void WUScrollView::touchesBegan(WUTouch& t) {
    if (!scrollEnabled)
        return WUView::touchesBegan(t);
    dragging_ = true;
    // Window coordinates, because the view's own shift as its bounds scroll.
    touchStart_ = lastPoint_ = t.locationInWindow;
    offsetStart_ = contentOffset();
    lastTime_ = Clock::now();
    velocity_ = {};
    lockedAxis_ = Axis::None;
}

Point WUScrollView::lockedToAxis(Point o) const {
    if (lockedAxis_ == Axis::Horizontal)
        o.y = offsetStart_.y;
    else if (lockedAxis_ == Axis::Vertical)
        o.x = offsetStart_.x;
    return o;
}

// Carries the last velocity on for a time that depends on the deceleration rate. At the normal
// rate it is kProjectionSeconds; at the square of that rate the logarithm doubles and the time
// halves. The clamp keeps the rate below 1, where the logarithm would be zero.
Point WUScrollView::projectedRestingPlace(Point at) const {
    const double rate = std::clamp(decelerationRate, 0.5, 0.9999);
    const double seconds = kProjectionSeconds * std::log(kDecelerationRateNormal) / std::log(rate);
    return lockedToAxis(
        clampedOffset({at.x + velocity_.x * seconds, at.y + velocity_.y * seconds}));
}

Point WUScrollView::restingPlace(Point at) const {
    Point target = projectedRestingPlace(at);
    const Size page = bounds().size;
    if (pagingEnabled && page.width > 0 && page.height > 0) {
        // Never more than one page on from where the drag began.
        auto snap = [](double to, double from, double size) {
            // With pages of 170 and a drag begun at 170, start is 1. A projection of 600 rounds to
            // page 4, is held to page 2 and gives 340.
            const double start = std::round(from / size);
            return std::clamp(std::round(to / size), start - 1, start + 1) * size;
        };
        target = {snap(target.x, offsetStart_.x, page.width),
                  snap(target.y, offsetStart_.y, page.height)};
    }
    // Snapping can pass the end of the content or shift a locked axis off its start, so both
    // limits are applied again.
    return lockedToAxis(clampedOffset(target));
}

void WUScrollView::touchesMoved(WUTouch& t) {
    if (!dragging_)
        return WUView::touchesMoved(t);
    const auto now = Clock::now();
    const double dt = std::chrono::duration<double>(now - lastTime_).count();
    // Two events at the same instant keep the previous velocity and avoid dividing by zero. The
    // sign is the offset's: a finger moving up gives a positive y.
    if (dt > 0)
        velocity_ = {(lastPoint_.x - t.locationInWindow.x) / dt,
                     (lastPoint_.y - t.locationInWindow.y) / dt};
    lastPoint_ = t.locationInWindow;
    lastTime_ = now;
    const double dx = t.locationInWindow.x - touchStart_.x;
    const double dy = t.locationInWindow.y - touchStart_.y;
    // Chosen once per drag, from the first movement; equal distances count as vertical.
    if (directionalLockEnabled && lockedAxis_ == Axis::None && (dx != 0 || dy != 0))
        lockedAxis_ = std::abs(dx) > std::abs(dy) ? Axis::Horizontal : Axis::Vertical;
    if (lockedAxis_ == Axis::Horizontal)
        velocity_.y = 0;
    else if (lockedAxis_ == Axis::Vertical)
        velocity_.x = 0;
    // Measured from the drag's start, not the last event, so clamped movement does not accumulate.
    // From an offset of 100, a finger 30 higher gives 130.
    moveTo(lockedToAxis(clampedOffset({offsetStart_.x - dx, offsetStart_.y - dy})));
}

void WUScrollView::touchesEnded(WUTouch& t) {
    if (!dragging_)
        return WUView::touchesEnded(t);
    dragging_ = false;
    const Point at = contentOffset();
    // The delegate may rewrite the target, so it is clamped again before being compared with the
    // current offset. That comparison decides whether a glide follows, and the delegate is told
    // before it starts.
    Point target = restingPlace(at);
    auto d = delegate.lock();
    if (d)
        d->scrollViewWillEndDragging(*this, velocity_, &target);
    target = clampedOffset(target);
    const bool decelerate = target != at;
    if (d)
        d->scrollViewDidEndDragging(*this, decelerate);
    if (decelerate)
        glideTo(target, true);
}

// The content stays where the drag left it: no glide and no call to the delegate.
void WUScrollView::touchesCancelled(WUTouch& t) {
    if (!dragging_)
        return WUView::touchesCancelled(t);
    dragging_ = false;
}

} // namespace platform::ui
