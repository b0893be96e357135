/*
 * Draws a centred row of dots and moves one page per tap. Both page setters clamp the current
 * page, and drawing and tap handling take dot positions from the same dotRect(), so they agree on
 * where the current dot is, mirrored layouts included.
 */
#include "platform/ui/toolkit/WUPageControl.h"

#include "platform/ui/WUTouch.h"

#include <algorithm>

namespace platform::ui {

void WUPageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    // Clamps the current page again: with page 4 of 5 current, going down to 3 pages makes it 2.
    setCurrentPage(current_);
}

void WUPageControl::setCurrentPage(int page) {
    // The inner max keeps the upper bound at 0 when there are no pages, as clamp needs bounds in
    // order.
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    setNeedsDisplay();
}

Size WUPageControl::sizeForNumberOfPages(int pages) const {
    if (pages <= 0)
        return {0, 0};
    // Gaps lie only between dots: 3 pages take 3 * 7 + 2 * 9 = 39.
    return {pages * kDotDiameter + (pages - 1) * kDotSpacing, kHeight};
}

Size WUPageControl::sizeThatFits(Size size) const {
    return {size.width, sizeForNumberOfPages(pages_).height};
}

Rect WUPageControl::dotRect(int index) const {
    const Rect b = bounds();
    const double start = b.midX() - sizeForNumberOfPages(pages_).width / 2;
    // Right to left, page 0 takes the last slot.
    const int slot = _shouldReverseLayoutDirection() ? pages_ - 1 - index : index;
    return makeRect(start + slot * (kDotDiameter + kDotSpacing), b.midY() - kDotDiameter / 2,
                    kDotDiameter, kDotDiameter);
}

void WUPageControl::drawRect(gfx::Context& ctx, Rect) {
    if (hidesForSinglePage && pages_ <= 1)
        return;
    for (int i = 0; i < pages_; ++i) {
        ctx.setFillColor(i == current_ ? currentPageIndicatorTintColor : pageIndicatorTintColor);
        ctx.addEllipse(dotRect(i));
        ctx.fillPath();
    }
}

void WUPageControl::touchesEnded(WUTouch& t) {
    // Read before the base class handles the end of the touch, so the test below sees the earlier
    // state.
    const bool wasTracking = isTracking();
    WUControl::touchesEnded(t);
    if (!wasTracking || !isEnabled() || pages_ == 0)
        return;
    const Point p = t.locationInView(this);
    // The comparison flips the side in a mirrored layout, where a tap to the left goes on.
    const bool after = (p.x > dotRect(current_).midX()) != _shouldReverseLayoutDirection();
    const int next = std::clamp(current_ + (after ? 1 : -1), 0, pages_ - 1);
    // A tap past the first or last page changes nothing and sends no event.
    if (next == current_)
        return;
    setCurrentPage(next);
    sendActionsForControlEvents(WUControlEventValueChanged);
}

} // namespace platform::ui
