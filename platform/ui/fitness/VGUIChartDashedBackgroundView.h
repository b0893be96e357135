#pragma once

#include "platform/ui/WUView.h"

namespace platform::ui {

// Evenly spaced dashed lines behind a chart: across it (direction 0) or up it (direction 1),
// the first and last on the edges of the area the insets leave.
class VGUIChartDashedBackgroundView : public WUView {
public:
    static constexpr double kDash = 1;
    static constexpr double kGap = 2;

    explicit VGUIChartDashedBackgroundView(Rect frame = {}) : WUView(frame) {}
    std::string className() const override { return "VGUIChartDashedBackgroundView"; }

    int numLines = 2;
    int direction = 0;
    WUColor color = WUColor::white().withAlpha(0.15);
    double lineWidth = 1;
    WUEdgeInsets lineInsets;
    bool backgroundIsTransparent = true;

    // Where the lines run: the bounds less the insets.
    Rect lineArea() const { return WUEdgeInsetsInsetRect(bounds(), lineInsets); }
    // The position of line i along the spacing axis, in bounds coordinates.
    double linePosition(int i) const;
    void drawRect(gfx::Context& ctx, Rect rect) override;

protected:
    void strokeLine(gfx::Context& ctx, double at, double from, double to) const;
};

} // namespace platform::ui
