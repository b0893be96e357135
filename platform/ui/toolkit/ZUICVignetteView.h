#pragma once

#include "platform/ui/WUView.h"

namespace platform::ui {

// Holds content that fades out at its top and bottom edges: while visible, bands as deep as
// the vignette insets darken the content there, above every subview.
class ZUICVignetteView : public WUView {
public:
    // Bands are this dark at the very edge, fading to clear inwards.
    static constexpr double kEdgeAlpha = 1;

    explicit ZUICVignetteView(Rect frame = {});
    std::string className() const override { return "ZUICVignetteView"; }

    WUEdgeInsets vignetteInsets() const { return insets_; }
    void setVignetteInsets(WUEdgeInsets insets);
    bool isVignetteVisible() const { return visible_; }
    void setVignetteVisible(bool visible);
    // The fading bands at the top and the bottom, in bounds coordinates.
    Rect topVignetteRect() const;
    Rect bottomVignetteRect() const;

    // Draws the bands, in this view's bounds coordinates.
    void drawVignette(gfx::Context& ctx) const;
    void layoutSubviews() override;

private:
    WUEdgeInsets insets_;
    bool visible_ = false;
    std::shared_ptr<WUView> overlay_;
};

} // namespace platform::ui
