/*
 * Draws a filled card as one closed path, with an arc at each corner in the mask and a plain point
 * at the others. The mask is fixed at construction, while the colour can change later and asks for
 * a redraw.
 */
#include "platform/ui/toolkit/DRUISAlertPlatterView.h"

#include <algorithm>
#include <numbers>

namespace platform::ui {

// Bits outside the four corners are dropped, so roundedCorners() returns at most 15.
DRUISAlertPlatterView::DRUISAlertPlatterView(Rect frame, unsigned roundedCorners,
                                             const WUColor& color)
    : WUView(frame), corners_(roundedCorners & DRUISRectCornerAllCorners), color_(color) {}

void DRUISAlertPlatterView::setColor(const WUColor& color) {
    color_ = color;
    setNeedsDisplay();
}

void DRUISAlertPlatterView::drawRect(gfx::Context& ctx, Rect) {
    const Rect b = bounds();
    // Capped at half of each side so neighbouring arcs can't overlap: a 30 by 12 card gets radius
    // 6, not 10.
    const double r = std::min({kCornerRadius, b.size.width / 2, b.size.height / 2});
    auto radius = [&](unsigned corner) { return (corners_ & corner) ? r : 0.0; };
    const double tl = radius(DRUISRectCornerTopLeft), tr = radius(DRUISRectCornerTopRight);
    const double bl = radius(DRUISRectCornerBottomLeft), br = radius(DRUISRectCornerBottomRight);
    constexpr double pi = std::numbers::pi;
    // Clockwise from the top edge, each round corner an arc, each square one a point.
    ctx.moveTo({b.minX() + tl, b.minY()});
    ctx.lineTo({b.maxX() - tr, b.minY()});
    // With radius 0 the line before has already reached the corner, so no arc is needed. Angles
    // run clockwise with y down: -pi/2 is the top of the circle and 0 its right side.
    if (tr > 0)
        ctx.addArc({b.maxX() - tr, b.minY() + tr}, tr, -pi / 2, 0);
    ctx.lineTo({b.maxX(), b.maxY() - br});
    if (br > 0)
        ctx.addArc({b.maxX() - br, b.maxY() - br}, br, 0, pi / 2);
    ctx.lineTo({b.minX() + bl, b.maxY()});
    if (bl > 0)
        ctx.addArc({b.minX() + bl, b.maxY() - bl}, bl, pi / 2, pi);
    ctx.lineTo({b.minX(), b.minY() + tl});
    if (tl > 0)
        ctx.addArc({b.minX() + tl, b.minY() + tl}, tl, pi, 3 * pi / 2);
    ctx.closePath();
    ctx.setFillColor(color_);
    ctx.fillPath();
}

} // namespace platform::ui
