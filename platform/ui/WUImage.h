#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/WUColor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

enum class WUImageRenderingMode { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };

// A bitmap of premultiplied ARGB pixels (cairo's ARGB32 layout) at a scale; template images
// draw as their alpha in the tint colour.
class WUImage {
public:
    WUImage(int pixelWidth, int pixelHeight, double scale, std::string name = {});
    // Null when the file is missing or not a PNG.
    static std::shared_ptr<WUImage> fromPNG(const std::string& path, double scale,
                                            std::string name = {});
    static std::shared_ptr<WUImage> filled(const WUColor& color, Size size, double scale);

    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    double scale() const { return scale_; }
    Size size() const { return {width_ / scale_, height_ / scale_}; }
    const std::string& name() const { return name_; }
    WUImageRenderingMode renderingMode() const { return mode_; }

    std::shared_ptr<WUImage> imageWithRenderingMode(WUImageRenderingMode mode) const;
    // Every pixel in `color`, keeping the alpha.
    std::shared_ptr<WUImage> _flatImageWithColor(const WUColor& color) const;

    uint32_t* pixels() { return pixels_.data(); }
    const uint32_t* pixels() const { return pixels_.data(); }
    // Unpremultiplied; clear outside the image.
    WUColor colorAt(int x, int y) const;
    bool writePNG(const std::string& path) const;

private:
    int width_;
    int height_;
    double scale_;
    std::string name_;
    WUImageRenderingMode mode_ = WUImageRenderingMode::Automatic;
    std::vector<uint32_t> pixels_;
};

} // namespace platform::ui
