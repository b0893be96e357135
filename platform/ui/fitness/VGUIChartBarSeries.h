#pragma once

#include "platform/ui/WUColor.h"
#include "platform/ui/fitness/VGUIMetricColors.h"
#include "platform/ui/gfx/Context.h"

#include <memory>

namespace platform::ui {

// Bars rising from the bottom of the plot, as tall as their value over the chart's range;
// filled with the series' gradient across the whole plot height, so taller bars reach
// further into it. A zero bar, when faded, is a stub in the faded colour.
class VGUIChartBarSeries {
public:
    virtual ~VGUIChartBarSeries() = default;

    double barWidth() const { return barWidth_; }
    void setBarWidth(double w);
    double roundedCornerRadius = 0;
    std::shared_ptr<VGUIGradient> barGradient;
    WUColor fadedBarColor = WUColor::white().withAlpha(0.2);
    // Only series that answer true here take setFadeZeroBars.
    virtual bool supportsFadeZeroBars() const { return true; }
    void setFadeZeroBars(bool fade) { fadeZeroBars_ = fade && supportsFadeZeroBars(); }
    bool fadeZeroBars() const { return fadeZeroBars_; }

    // One bar whose left edge is at x, for a value already scaled to 0...1 of the plot.
    virtual void drawBar(gfx::Context& ctx, const Rect& plot, double x, double scaled,
                         bool isZero) const;

protected:
    void fillBar(gfx::Context& ctx, const Rect& plot, const Rect& bar) const;

private:
    double barWidth_ = 1.5;
    bool fadeZeroBars_ = false;
};

} // namespace platform::ui
