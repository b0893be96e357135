#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/gfx/Context.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// The artwork of the named images the apps and the toolkit load: drawn, not shipped, so the
// build makes every bundle's PNGs. Glyphs are white on clear, ready to be tinted.
class ResourceArtwork {
public:
    static std::vector<std::string> names();
    // The image's size in points on a screen variant; none for a name it does not draw.
    static std::optional<Size> sizeForVariant(const std::string& name, int variant);
    // Draws the image filling a box of `size` at the origin; false for an unknown name.
    static bool draw(const std::string& name, platform::gfx::Context& context, Size size);
};

} // namespace platform::ui
