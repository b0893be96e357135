#include "platform/ui/WUScrollView.h"

#include "platform/ui/WUTouch.h"

#include <algorithm>

namespace platform::ui {

Point WUScrollView::clampedOffset(Point o) const {
    const Size b = bounds().size;
    return {std::clamp(o.x, 0.0, std::max(0.0, contentSize.width - b.width)),
            std::clamp(o.y, 0.0, std::max(0.0, contentSize.height - b.height))};
}

void WUScrollView::moveTo(Point offset) {
    Rect b = bounds();
    if (b.origin == offset)
        return;
    b.origin = offset;
    setBounds(b);
    if (auto d = delegate.lock())
        d->scrollViewDidScroll(*this);
}

void WUScrollView::glideTo(Point target, bool fromDrag) {
    decelerating_ = fromDrag;
    std::weak_ptr<WUView> weak = weak_from_this();
    animateWithDuration(
        kDecelerationSeconds, 0, 0x20000 /* ease out */, [&] { moveTo(target); },
        [weak, fromDrag](bool) {
            auto self = std::static_pointer_cast<WUScrollView>(weak.lock());
            if (!self)
                return;
            self->decelerating_ = false;
            if (auto d = self->delegate.lock()) {
                if (fromDrag)
                    d->scrollViewDidEndDecelerating(*self);
                else
                    d->scrollViewDidEndScrollingAnimation(*self);
            }
        });
}

void WUScrollView::setContentOffset(Point offset, bool animated) {
    if (animated)
        glideTo(offset, false);
    else
        moveTo(offset);
}

void WUScrollView::startScrollTest(const std::string& name, int iterations, double delta,
                                   WUScrollTest::Course course) {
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
    touchStart_ = lastPoint_ = t.locationInWindow;
    offsetStart_ = contentOffset();
    lastTime_ = Clock::now();
    velocity_ = {};
}

void WUScrollView::touchesMoved(WUTouch& t) {
    if (!dragging_)
        return WUView::touchesMoved(t);
    const auto now = Clock::now();
    const double dt = std::chrono::duration<double>(now - lastTime_).count();
    if (dt > 0)
        velocity_ = {(lastPoint_.x - t.locationInWindow.x) / dt,
                     (lastPoint_.y - t.locationInWindow.y) / dt};
    lastPoint_ = t.locationInWindow;
    lastTime_ = now;
    moveTo(clampedOffset({offsetStart_.x - (t.locationInWindow.x - touchStart_.x),
                          offsetStart_.y - (t.locationInWindow.y - touchStart_.y)}));
}

void WUScrollView::touchesEnded(WUTouch& t) {
    if (!dragging_)
        return WUView::touchesEnded(t);
    dragging_ = false;
    const Point at = contentOffset();
    Point target = clampedOffset(
        {at.x + velocity_.x * kProjectionSeconds, at.y + velocity_.y * kProjectionSeconds});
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

void WUScrollView::touchesCancelled(WUTouch& t) {
    if (!dragging_)
        return WUView::touchesCancelled(t);
    dragging_ = false;
}

} // namespace platform::ui
