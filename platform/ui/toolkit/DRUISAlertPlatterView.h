#pragma once

#include "platform/ui/WUView.h"

namespace platform::ui {

// Which corners a platter rounds, as a mask.
enum DRUISRectCorner : unsigned {
    DRUISRectCornerTopLeft = 1,
    DRUISRectCornerTopRight = 2,
    DRUISRectCornerBottomLeft = 4,
    DRUISRectCornerBottomRight = 8,
    DRUISRectCornerAllCorners = 15,
};

// The dark rounded card alerts and bulletins sit on; only the corners in its mask are round.
class DRUISAlertPlatterView : public WUView {
public:
    static constexpr double kCornerRadius = 10;

    DRUISAlertPlatterView(Rect frame, unsigned roundedCorners, const WUColor& color);
    std::string className() const override { return "DRUISAlertPlatterView"; }

    unsigned roundedCorners() const { return corners_; }
    WUColor color() const { return color_; }
    void setColor(const WUColor& color);

    void drawRect(gfx::Context& ctx, Rect rect) override;

private:
    unsigned corners_;
    WUColor color_;
};

} // namespace platform::ui
