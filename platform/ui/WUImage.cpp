/*
 * Keeps bitmaps as tightly packed rows of premultiplied 32-bit pixels, and uses cairo to read and
 * write them as PNG. Colours go in through premultiplied() and come back out through colorAt(),
 * which divides the alpha away again. Changing the rendering mode or flattening to a colour works
 * on a full copy, so an image already shared by others stays as it was.
 */
#include "platform/ui/WUImage.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>

namespace platform::ui {

namespace {

// Packs alpha in the top byte, then red, green and blue. Each channel is scaled by alpha before
// rounding: pure red at alpha 0.5 gives 127.5, rounded to 128, for both, so 0x80800000.
uint32_t premultiplied(const WUColor& c) {
    const double a = std::clamp(c.alpha, 0.0, 1.0);
    auto ch = [a](double v) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * a * 255));
    };
    return (static_cast<uint32_t>(std::lround(a * 255)) << 24) | (ch(c.red) << 16) |
           (ch(c.green) << 8) | ch(c.blue);
}

} // namespace

// Negative sizes become 0 and a scale that is not positive becomes 1. The buffer is sized from
// width_ and height_, which must stay declared before pixels_. It starts fully transparent.
WUImage::WUImage(int pixelWidth, int pixelHeight, double scale, std::string name)
    : width_(std::max(0, pixelWidth)), height_(std::max(0, pixelHeight)),
      scale_(scale > 0 ? scale : 1), name_(std::move(name)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0) {}

std::shared_ptr<WUImage> WUImage::fromPNG(const std::string& path, double scale, std::string name) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    // On failure cairo returns a surface in an error state, not null, so it still has to be
    // destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_t* argb = s;
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    // Cairo may load a PNG in another format, such as RGB24 for one without alpha. Painting it
    // onto an ARGB32 surface gives the one layout the copy below expects.
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    // Pending drawing must reach memory before the pixels are read directly.
    cairo_surface_flush(argb);
    auto image = std::make_shared<WUImage>(w, h, scale, std::move(name));
    const unsigned char* data = cairo_image_surface_get_data(argb);
    const int stride = cairo_image_surface_get_stride(argb);
    // Copied row by row because cairo's stride is in bytes and may exceed w * 4, while the image
    // has no padding.
    for (int y = 0; y < h; ++y)
        std::memcpy(image->pixels() + static_cast<size_t>(y) * w,
                    data + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
    cairo_surface_destroy(argb);
    return image;
}

// Part pixels round up: 10.3 points at scale 2 is 20.6, so 21 pixels.
std::shared_ptr<WUImage> WUImage::filled(const WUColor& color, Size size, double scale) {
    auto image = std::make_shared<WUImage>(static_cast<int>(std::ceil(size.width * scale)),
                                           static_cast<int>(std::ceil(size.height * scale)), scale);
    std::fill(image->pixels_.begin(), image->pixels_.end(), premultiplied(color));
    return image;
}

std::shared_ptr<WUImage> WUImage::imageWithRenderingMode(WUImageRenderingMode mode) const {
    auto copy = std::make_shared<WUImage>(*this);
    copy->mode_ = mode;
    return copy;
}

// The colour's own alpha multiplies each pixel's: 128 under a colour of alpha 0.5 becomes 64. The
// copy is AlwaysOriginal so that a tint does not replace the new colour.
std::shared_ptr<WUImage> WUImage::_flatImageWithColor(const WUColor& color) const {
    auto copy = std::make_shared<WUImage>(*this);
    copy->mode_ = WUImageRenderingMode::AlwaysOriginal;
    for (uint32_t& p : copy->pixels_)
        p = premultiplied(color.withAlpha(color.alpha * ((p >> 24) / 255.0)));
    return copy;
}

WUColor WUImage::colorAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return WUColor::clear();
    const uint32_t p = pixels_[static_cast<size_t>(y) * width_ + x];
    const double a = (p >> 24) / 255.0;
    if (a == 0)
        return WUColor::clear();
    // Rounding can leave a channel slightly above its alpha, so the quotient is capped at 1.
    auto ch = [a](uint32_t v) { return std::min(1.0, (v & 0xff) / 255.0 / a); };
    return {ch(p >> 16), ch(p >> 8), ch(p), a};
}

bool WUImage::writePNG(const std::string& path) const {
    const int stride = width_ * 4;
    // The surface borrows pixels_ without copying. Cairo's interface wants a mutable pointer, but
    // writing the PNG only reads through it.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels_.data())),
        CAIRO_FORMAT_ARGB32, width_, height_, stride);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

} // namespace platform::ui
