/*
 * Adds ticks between the base class's dashed lines, placed through linePosition so that they
 * follow the same insets and direction.
 */
#include "platform/ui/fitness/VGUIChartMultiDashedBackgroundView.h"

namespace platform::ui {

void VGUIChartMultiDashedBackgroundView::drawRect(gfx::Context& ctx, Rect rect) {
    VGUIChartDashedBackgroundView::drawRect(ctx, rect);
    if (sublineInterval < 2 || numLines < 2)
        return;
    const Rect a = lineArea();
    const bool up = direction == 1;
    const double farEdge = up ? a.maxY() : a.maxX();
    const double tick = (up ? a.size.height : a.size.width) / 4;
    // The base class has restored the context by now, so colour and width must be set again.
    ctx.save();
    ctx.setStrokeColor(color);
    ctx.setLineWidth(lineWidth);
    for (int i = 0; i + 1 < numLines; ++i) {
        const double from = linePosition(i), to = linePosition(i + 1);
        // Counting starts at 1 to skip the line itself: an interval of 4 gives three ticks, at
        // 1/4, 1/2 and 3/4 of the gap.
        for (int s = 1; s < sublineInterval; ++s)
            strokeLine(ctx, from + (to - from) * s / sublineInterval, farEdge - tick, farEdge);
    }
    ctx.restore();
}

} // namespace platform::ui
