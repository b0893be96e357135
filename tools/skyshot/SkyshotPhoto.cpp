/*
 * Makes a textured JPEG with libvips and, separately, reads an image's pixel size through
 * GXImageSource, so a size printed after a write comes from the file and not from the arguments.
 */
#include "tools/skyshot/SkyshotPhoto.h"

#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/GXImageSource.h"

#include <vips/vips8>

namespace skyshot {

using vips::VImage;

bool SkyshotPhoto::write(const std::string& hostPath, int width, int height) {
    if (VIPS_INIT("skyshot") != 0 || width < 1 || height < 1)
        return false;
    try {
        // Two gradients and noise, so the encoder has colour and detail to keep.
        VImage xy = VImage::xyz(width, height);
        // Stretches the column number over the byte range: at width 100, column 50 gives 127.5.
        VImage red = xy[0] * (255.0 / width);
        VImage green = xy[1] * (255.0 / height);
        VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 40.0));
        // Noise can fall outside 0 to 255, and the cast clips it.
        VImage rgb = red.bandjoin({green, noise}).cast(VIPS_FORMAT_UCHAR);
        // libvips computes pixels lazily, so errors from the steps above may first surface while
        // saving.
        rgb.jpegsave(hostPath.c_str(), VImage::option()->set("Q", 90));
    } catch (const vips::VError&) {
        return false;
    }
    return true;
}

std::string SkyshotPhoto::size(const std::string& hostPath) {
    namespace im = platform::imaging;
    auto source = im::GXImageSource::createWithURL(hostPath);
    auto properties = source ? source->copyPropertiesAtIndex(0) : std::nullopt;
    if (!properties)
        return {};
    return std::to_string(
               platform::getOr<int64_t>(*properties, im::kGXImagePropertyPixelWidth, 0)) +
           "x" +
           std::to_string(
               platform::getOr<int64_t>(*properties, im::kGXImagePropertyPixelHeight, 0));
}

} // namespace skyshot
