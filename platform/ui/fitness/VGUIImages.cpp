/*
 * Makes plain coloured images in code instead of loading them: a rounded tile of a given size and
 * a one-by-one fill, both for the screen's scale.
 */
#include "platform/ui/fitness/VGUIImages.h"

#include "platform/log/Logger.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/gfx/CairoContext.h"

#include <cmath>

namespace platform::ui {

std::shared_ptr<WUImage> VGUIImages::roundedCornerImage(const WUColor& color, Size size) {
    // A size that is zero, negative or not finite is logged and gives null, so callers must be
    // ready for no image.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 ||
        size.height <= 0) {
        static const platform::log::Logger log("com.velbin.fitnessui", "images");
        log.error("No rounded image of size %f x %f", size.width, size.height);
        return nullptr;
    }
    gfx::CairoContext ctx(size, WUScreen::scale());
    ctx.setFillColor(color);
    ctx.addRoundedRect(makeRect(0, 0, size.width, size.height), kTileCornerRadius);
    ctx.fillPath();
    return ctx.image();
}

std::shared_ptr<WUImage> VGUIImages::pixelImageWithColor(const WUColor& color) {
    return WUImage::filled(color, {1, 1}, WUScreen::scale());
}

} // namespace platform::ui
