#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Transform3D.h"
#include "platform/ui/WUColor.h"
#include "platform/ui/gfx/Context.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {

class LQLayer;

// Who draws a layer's content: drawLayer:inContext: of the layer's delegate.
class LQLayerDelegate {
public:
    virtual ~LQLayerDelegate() = default;
    virtual void drawLayerInContext(LQLayer& layer, gfx::Context& ctx) = 0;
};

// The look of a view, or a plain layer under one: corners, border, shadow, a 3-D transform,
// and sublayers drawn behind the view's subviews.
class LQLayer {
public:
    LQLayer() = default;
    virtual ~LQLayer() = default;

    Rect frame() const { return frame_; }
    void setFrame(Rect r) { frame_ = r; }
    Rect bounds() const { return makeRect(0, 0, frame_.size.width, frame_.size.height); }

    WUColor backgroundColor;
    WUColor borderColor;
    double borderWidth = 0;
    double cornerRadius = 0;
    bool masksToBounds = false;
    double zPosition = 0;
    double contentsScale = 2;
    double opacity = 1;
    bool hidden = false;
    Transform3D transform;

    WUColor shadowColor = WUColor::black();
    Size shadowOffset{0, -3};
    double shadowOpacity = 0;
    std::optional<Rect> shadowPath;

    std::weak_ptr<LQLayerDelegate> delegate;

    void addSublayer(std::shared_ptr<LQLayer> layer);
    void removeFromSuperlayer();
    const std::vector<std::shared_ptr<LQLayer>>& sublayers() const { return sublayers_; }
    LQLayer* superlayer() const { return superlayer_; }

    // Draws background, delegate content, sublayers and border in this layer's own space.
    void renderContents(gfx::Context& ctx) const;
    // Positioned by its frame and transform in the superlayer's space, then its contents.
    void render(gfx::Context& ctx) const;
    void renderShadow(gfx::Context& ctx) const;
    void renderBorder(gfx::Context& ctx) const;
    void renderBackground(gfx::Context& ctx) const { renderBackground(ctx, backgroundColor); }
    void renderBackground(gfx::Context& ctx, const WUColor& color) const;

private:
    Rect frame_;
    std::vector<std::shared_ptr<LQLayer>> sublayers_;
    LQLayer* superlayer_ = nullptr;
};

} // namespace platform::ui
