#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/WUColor.h"
#include "platform/ui/WUImage.h"

#include <memory>

namespace platform::ui {

// Images the fitness UI draws for itself, at the screen's scale.
class VGUIImages {
public:
    static constexpr double kTileCornerRadius = 6;

    // A tile's background: `size` filled with `color`, corners rounded; null for a size with
    // no area (or not finite).
    static std::shared_ptr<WUImage> roundedCornerImage(const WUColor& color, Size size);
    // One point of the colour, for stretching.
    static std::shared_ptr<WUImage> pixelImageWithColor(const WUColor& color);
};

inline std::shared_ptr<WUImage> VGUIGenerateRoundedCornerImage(const WUColor& color, Size size) {
    return VGUIImages::roundedCornerImage(color, size);
}
inline std::shared_ptr<WUImage> vgui_pixelImageWithColor(const WUColor& color) {
    return VGUIImages::pixelImageWithColor(color);
}

} // namespace platform::ui
