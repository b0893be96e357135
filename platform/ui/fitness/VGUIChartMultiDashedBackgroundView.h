#pragma once

#include "platform/ui/fitness/VGUIChartDashedBackgroundView.h"

namespace platform::ui {

// Dashed lines with short ticks between them: `sublineInterval` spaces between two lines,
// each tick a quarter of the area's depth from its far edge.
class VGUIChartMultiDashedBackgroundView : public VGUIChartDashedBackgroundView {
public:
    explicit VGUIChartMultiDashedBackgroundView(Rect frame = {})
        : VGUIChartDashedBackgroundView(frame) {
        direction = 1;
    }
    std::string className() const override { return "VGUIChartMultiDashedBackgroundView"; }

    int sublineInterval = 0;
    void drawRect(gfx::Context& ctx, Rect rect) override;
};

} // namespace platform::ui
