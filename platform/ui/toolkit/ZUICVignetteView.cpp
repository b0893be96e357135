#include "platform/ui/toolkit/ZUICVignetteView.h"

#include <algorithm>
#include <limits>

namespace platform::ui {

namespace {

// Above every sibling whatever order they came in, and never in a touch's way.
class VignetteOverlay : public WUView {
public:
    explicit VignetteOverlay(const ZUICVignetteView& owner) : owner_(owner) {
        userInteractionEnabled = false;
        layer().zPosition = std::numeric_limits<double>::max();
    }
    std::string className() const override { return "ZUICVignetteOverlay"; }
    void drawRect(gfx::Context& ctx, Rect) override { owner_.drawVignette(ctx); }
    WUView* hitTest(Point) override { return nullptr; }

private:
    const ZUICVignetteView& owner_;
};

} // namespace

ZUICVignetteView::ZUICVignetteView(Rect frame) : WUView(frame) {
    overlay_ = std::make_shared<VignetteOverlay>(*this);
    overlay_->setHidden(true);
    addSubview(overlay_);
}

void ZUICVignetteView::setVignetteInsets(WUEdgeInsets insets) {
    insets_ = {std::max(0.0, insets.top), std::max(0.0, insets.left), std::max(0.0, insets.bottom),
               std::max(0.0, insets.right)};
    overlay_->setNeedsDisplay();
}

void ZUICVignetteView::setVignetteVisible(bool visible) {
    visible_ = visible;
    overlay_->setHidden(!visible);
}

Rect ZUICVignetteView::topVignetteRect() const {
    const Rect b = bounds();
    return makeRect(insets_.left, 0, b.size.width - insets_.left - insets_.right,
                    std::min(insets_.top, b.size.height));
}

Rect ZUICVignetteView::bottomVignetteRect() const {
    const Rect b = bounds();
    const double h = std::min(insets_.bottom, b.size.height);
    return makeRect(insets_.left, b.size.height - h, b.size.width - insets_.left - insets_.right,
                    h);
}

void ZUICVignetteView::drawVignette(gfx::Context& ctx) const {
    const WUColor edge = WUColor::black().withAlpha(kEdgeAlpha);
    const Rect top = topVignetteRect(), bottom = bottomVignetteRect();
    if (top.size.height > 0) {
        ctx.addRect(top);
        ctx.fillPathWithLinearGradient({0, top.minY()}, {0, top.maxY()}, edge, WUColor::clear());
    }
    if (bottom.size.height > 0) {
        ctx.addRect(bottom);
        ctx.fillPathWithLinearGradient({0, bottom.maxY()}, {0, bottom.minY()}, edge,
                                       WUColor::clear());
    }
}

void ZUICVignetteView::layoutSubviews() {
    overlay_->setFrame(makeRect(0, 0, bounds().size.width, bounds().size.height));
}

} // namespace platform::ui
