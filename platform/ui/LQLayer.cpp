/*
 * Keeps a tree of layers and draws it back to front. render() places a layer in its superlayer's
 * space, draws the shadow and calls renderContents(), which calls render() on each sublayer. A
 * layer shares ownership of its sublayers, while a sublayer points back with a plain pointer.
 */
#include "platform/ui/LQLayer.h"

#include <algorithm>

namespace platform::ui {

void LQLayer::addSublayer(std::shared_ptr<LQLayer> layer) {
    if (!layer || layer.get() == this)
        return;
    // Detached first, so a layer sits in one list at a time; adding it again to the same parent
    // moves it to the end.
    layer->removeFromSuperlayer();
    layer->superlayer_ = this;
    sublayers_.push_back(std::move(layer));
}

void LQLayer::removeFromSuperlayer() {
    if (!superlayer_)
        return;
    auto& siblings = superlayer_->sublayers_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const auto& l) { return l.get() == this; }),
                   siblings.end());
    superlayer_ = nullptr;
}

void LQLayer::renderBackground(gfx::Context& ctx, const WUColor& color) const {
    if (color.isClear())
        return;
    ctx.setFillColor(color);
    ctx.addRoundedRect(bounds(), cornerRadius);
    ctx.fillPath();
}

void LQLayer::renderShadow(gfx::Context& ctx) const {
    if (shadowOpacity <= 0)
        return;
    // No blur: the shadow is its shape, offset and faded.
    ctx.save();
    ctx.concatTransform(AffineTransform::translation(shadowOffset.width, shadowOffset.height));
    // The two fade factors multiply: a colour of alpha 0.5 at shadowOpacity 0.4 fills with alpha
    // 0.2.
    ctx.setFillColor(shadowColor.withAlpha(shadowColor.alpha * shadowOpacity));
    ctx.addRoundedRect(shadowPath.value_or(bounds()), shadowPath ? 0 : cornerRadius);
    ctx.fillPath();
    ctx.restore();
}

void LQLayer::renderBorder(gfx::Context& ctx) const {
    if (borderWidth <= 0 || borderColor.isClear())
        return;
    const Rect b = bounds();
    // A stroke is centred on its path, so the path moves in by half the width to keep the border
    // inside the bounds: width 4 on a 100 by 50 layer strokes a 96 by 46 rectangle.
    const double inset = borderWidth / 2;
    ctx.setStrokeColor(borderColor);
    ctx.setLineWidth(borderWidth);
    ctx.addRoundedRect(makeRect(b.minX() + inset, b.minY() + inset, b.size.width - borderWidth,
                                b.size.height - borderWidth),
                       std::max(0.0, cornerRadius - inset));
    ctx.strokePath();
}

void LQLayer::renderContents(gfx::Context& ctx) const {
    renderBackground(ctx);
    if (auto d = delegate.lock())
        d->drawLayerInContext(const_cast<LQLayer&>(*this), ctx);
    std::vector<const LQLayer*> ordered;
    for (const auto& l : sublayers_)
        ordered.push_back(l.get());
    // Stable, so sublayers of equal zPosition keep the order they were added in.
    std::stable_sort(ordered.begin(), ordered.end(), [](const LQLayer* a, const LQLayer* b) {
        return a->zPosition < b->zPosition;
    });
    for (const LQLayer* l : ordered)
        l->render(ctx);
    renderBorder(ctx);
}

void LQLayer::render(gfx::Context& ctx) const {
    if (hidden || opacity <= 0)
        return;
    ctx.save();
    const Rect f = frame_;
    // Puts the centre at the origin, transforms, then moves to the frame's centre, so the layer
    // turns and scales about its middle. Untransformed, a 100 by 50 frame at (10, 20) takes the
    // corner (0, 0) to (-50, -25), then to (10, 20).
    const AffineTransform about =
        AffineTransform::translation(-f.size.width / 2, -f.size.height / 2)
            .concat(transform.affinePart())
            .concat(AffineTransform::translation(f.midX(), f.midY()));
    ctx.concatTransform(about);
    ctx.setAlpha(opacity);
    // Drawn before the clip, which would cut off the shadow outside the bounds.
    renderShadow(ctx);
    if (masksToBounds) {
        ctx.addRoundedRect(bounds(), cornerRadius);
        ctx.clipPath();
    }
    renderContents(ctx);
    ctx.restore();
}

} // namespace platform::ui
