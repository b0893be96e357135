/*
 * Shows three concentric rings in a child view and, if asked, paints a filled disc behind them.
 * Fractions go straight to the child, while layout replaces the screen-based size its factory
 * chose with one taken from this view's bounds.
 */
#include "platform/ui/fitness/VTActivityRingView.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {
const WUColor kDisc = WUColor::rgb(20, 20, 20);
} // namespace

VTActivityRingView::VTActivityRingView(Rect frame) : WUView(frame) {
    rings_ = VTRingsView::ringsViewConfiguredForThreeRingsOnWatch();
    addSubview(rings_);
}

void VTActivityRingView::setActivitySummaryFractions(double move, double exercise, double stand,
                                                     bool animated) {
    rings_->setActiveEnergyPercentage(move, animated);
    rings_->setBriskPercentage(exercise, animated);
    rings_->setMovingHoursPercentage(stand, animated);
}

void VTActivityRingView::setHasBackground(bool background) {
    hasBackground_ = background;
    // The disc is painted in drawRect, so a new flag shows only after a redraw.
    setNeedsDisplay();
}

void VTActivityRingView::layoutSubviews() {
    const Rect b = bounds();
    rings_->setFrame(makeRect(0, 0, b.size.width, b.size.height));
    // The rings fill the smaller side, their thickness in step.
    auto& group = *rings_->ringGroups().front();
    const double diameter = std::min(b.size.width, b.size.height);
    group.setDiameter(diameter);
    // A side of 100 gives 12; a side of 4 rounds to 0 and is raised to 1, so the rings don't
    // vanish.
    group.setThickness(std::max(1.0, std::round(diameter * 0.12)));
}

void VTActivityRingView::drawRect(gfx::Context& ctx, Rect) {
    if (!hasBackground_)
        return;
    const Rect b = bounds();
    const double d = std::min(b.size.width, b.size.height);
    ctx.setFillColor(kDisc);
    ctx.addEllipse(makeRect(b.midX() - d / 2, b.midY() - d / 2, d, d));
    ctx.fillPath();
}

} // namespace platform::ui
