#include "platform/ui/toolkit/ZUICPageIndicatorView.h"

#include "platform/log/Logger.h"

#include <algorithm>

namespace platform::ui {

namespace {
const platform::log::Logger& pageLog() {
    static const platform::log::Logger log("com.velbin.zestra", "pages");
    return log;
}
} // namespace

void ZUICPageIndicatorView::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    setNeedsDisplay();
}

void ZUICPageIndicatorView::setCurrentPage(int page) {
    const int clamped = std::clamp(page, 0, std::max(0, pages_ - 1));
    if (clamped != page)
        pageLog().error("Page %d is not among %d pages; showing %d", page, pages_, clamped);
    current_ = clamped;
    setNeedsDisplay();
}

Size ZUICPageIndicatorView::sizeThatFits(Size) const {
    if (pages_ == 0)
        return {0, 0};
    return {pages_ * kDotDiameter + (pages_ - 1) * kDotSpacing, kDotDiameter};
}

void ZUICPageIndicatorView::drawRect(gfx::Context& ctx, Rect) {
    WUView::drawRect(ctx, bounds());
    const Size fit = sizeThatFits({});
    const Rect b = bounds();
    double x = b.midX() - fit.width / 2;
    const double y = b.midY() - kDotDiameter / 2;
    for (int i = 0; i < pages_; ++i, x += kDotDiameter + kDotSpacing) {
        ctx.setFillColor(i == current_ ? currentPageIndicatorColor : pageIndicatorColor);
        ctx.addEllipse(makeRect(x, y, kDotDiameter, kDotDiameter));
        ctx.fillPath();
    }
}

} // namespace platform::ui
