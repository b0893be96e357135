/*
 * Draws a filled disc with a ring over it, both on one ellipse that is inset so the whole ring
 * fits the rectangle passed to drawing.
 */
#include "worldclock/WorldClockMapLocationView.h"

#include "worldclock/WUColorWorldClockAdditions.h"
#include "worldclock/ZHLLogging.h"

namespace meridians {

using namespace platform::ui;

namespace {
constexpr float kFallbackStrokeWidth = 5;
}

WorldClockMapLocationView::WorldClockMapLocationView(Rect frame, float strokeWidth)
    : WUView(frame), strokeWidth_(strokeWidth) {
    opaque = false;
}

WorldClockMapLocationView::WorldClockMapLocationView(Rect frame)
    : WorldClockMapLocationView(frame, kFallbackStrokeWidth) {
    MRDLog().error("Please use designated initializer.");
}

void WorldClockMapLocationView::drawRect(platform::gfx::Context& ctx, Rect rect) {
    // Inset by half the stroke so the ring stays inside the view.
    const double half = strokeWidth_ / 2.0;
    // With a 20 by 20 rect at the origin and a stroke of 5, half is 2.5 and the oval is 15 by 15
    // at (2.5, 2.5). The stroke is centred on that edge, so it reaches exactly from 0 to 20. It
    // goes on after the fill and covers the disc's rim.
    const Rect oval = makeRect(rect.origin.x + half, rect.origin.y + half,
                               rect.size.width - 2 * half, rect.size.height - 2 * half);
    ctx.setFillColor(WUColorWorldClockAdditions::worldClockPrimaryColor());
    ctx.addEllipse(oval);
    ctx.fillPath();
    ctx.setStrokeColor(WUColor::white());
    ctx.setLineWidth(strokeWidth_);
    ctx.addEllipse(oval);
    ctx.strokePath();
}

} // namespace meridians
