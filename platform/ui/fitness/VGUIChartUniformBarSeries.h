#pragma once

#include "platform/ui/fitness/VGUIChartBarSeries.h"

namespace platform::ui {

// Bars all of the plot's height, one for each point with a value; points without one show
// nothing.
class VGUIChartUniformBarSeries : public VGUIChartBarSeries {
public:
    bool supportsFadeZeroBars() const override { return false; }
    void drawBar(gfx::Context& ctx, const Rect& plot, double x, double scaled,
                 bool isZero) const override {
        if (!isZero)
            fillBar(ctx, plot, makeRect(x, plot.minY(), barWidth(), plot.size.height));
        (void)scaled;
    }
};

} // namespace platform::ui
