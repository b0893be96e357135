/*
 * Strokes evenly spaced dashed lines, over black when the view is not transparent. drawRect sets
 * colour, width and dashes once, then draws each line through linePosition and strokeLine, which
 * both read direction so that the same loop serves upright and level lines.
 */
#include "platform/ui/fitness/VGUIChartDashedBackgroundView.h"

namespace platform::ui {

double VGUIChartDashedBackgroundView::linePosition(int i) const {
    const Rect a = lineArea();
    const double span = direction == 1 ? a.size.width : a.size.height;
    const double start = direction == 1 ? a.minX() : a.minY();
    // Three lines over a span of 100 fall at 0, 50 and 100 from the start. A lone line would
    // divide by zero, so it sits at the start.
    return numLines > 1 ? start + span * i / (numLines - 1) : start;
}

void VGUIChartDashedBackgroundView::strokeLine(gfx::Context& ctx, double at, double from,
                                               double to) const {
    if (direction == 1) {
        ctx.moveTo({at, from});
        ctx.lineTo({at, to});
    } else {
        ctx.moveTo({from, at});
        ctx.lineTo({to, at});
    }
    ctx.strokePath();
}

void VGUIChartDashedBackgroundView::drawRect(gfx::Context& ctx, Rect) {
    if (!backgroundIsTransparent) {
        ctx.setFillColor(WUColor::black());
        ctx.fillRect(bounds());
    }
    const Rect a = lineArea();
    // Saving and restoring keeps the dash pattern out of whatever is drawn next.
    ctx.save();
    ctx.setStrokeColor(color);
    ctx.setLineWidth(lineWidth);
    ctx.setLineDash({kDash, kGap}, 0);
    for (int i = 0; i < numLines; ++i)
        strokeLine(ctx, linePosition(i), direction == 1 ? a.minY() : a.minX(),
                   direction == 1 ? a.maxY() : a.maxX());
    ctx.restore();
}

} // namespace platform::ui
