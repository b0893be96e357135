/*
 * Paints single chart bars as rounded rectangles, in a gradient or plain white. drawBar picks
 * between the stub for a zero and a full bar and works out the height; fillBar does the painting
 * and is shared with subclasses. Y grows downwards, so the bottom of the plot is maxY().
 */
#include "platform/ui/fitness/VGUIChartBarSeries.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

void VGUIChartBarSeries::setBarWidth(double w) {
    // A refused width leaves the old one in place.
    if (std::isfinite(w) && w >= 0)
        barWidth_ = w;
}

void VGUIChartBarSeries::fillBar(gfx::Context& ctx, const Rect& plot, const Rect& bar) const {
    // The radius is held to half the shorter side: a bar 1.5 wide with a radius of 4 gets 0.75.
    const double radius = std::min({roundedCornerRadius, bar.size.width / 2, bar.size.height / 2});
    ctx.addRoundedRect(bar, std::max(0.0, radius));
    if (barGradient)
        return ctx.fillPathWithLinearGradient({0, plot.maxY()}, {0, plot.minY()},
                                              barGradient->startColor, barGradient->endColor);
    ctx.setFillColor(WUColor::white());
    ctx.fillPath();
}

void VGUIChartBarSeries::drawBar(gfx::Context& ctx, const Rect& plot, double x, double scaled,
                                 bool isZero) const {
    if (isZero) {
        if (!fadeZeroBars_)
            return;
        ctx.addRoundedRect(makeRect(x, plot.maxY() - barWidth_, barWidth_, barWidth_),
                           std::min(roundedCornerRadius, barWidth_ / 2));
        ctx.setFillColor(fadedBarColor);
        return ctx.fillPath();
    }
    // In a plot 80 high, 0.25 gives a bar of 20, and anything above 1 stops at the top.
    const double h = std::clamp(scaled, 0.0, 1.0) * plot.size.height;
    if (h <= 0)
        return;
    fillBar(ctx, plot, makeRect(x, plot.maxY() - h, barWidth_, h));
}

} // namespace platform::ui
