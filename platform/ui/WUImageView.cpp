/*
 * Draws an image over the rect it is given, with the tint as fill colour, and takes its frame from
 * the image only at construction: setImage() asks for a redraw but leaves the frame alone.
 */
#include "platform/ui/WUImageView.h"

namespace platform::ui {

WUImageView::WUImageView(std::shared_ptr<WUImage> image) : image_(std::move(image)) {
    userInteractionEnabled = false;
    if (image_)
        setFrame(Rect{{0, 0}, image_->size()});
}

void WUImageView::setImage(std::shared_ptr<WUImage> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

Size WUImageView::sizeThatFits(Size) const {
    return image_ ? image_->size() : Size{};
}

void WUImageView::drawRect(gfx::Context& ctx, Rect rect) {
    if (!image_)
        return;
    ctx.save();
    ctx.setFillColor(tintColor);
    ctx.drawImage(*image_, rect);
    ctx.restore();
}

} // namespace platform::ui
