/*
 * Decodes an image at a target size, makes its pixels fit for JPEG and compresses them.
 * decodeScaled opens the bytes twice, first for the dimensions and then with the chosen shrink,
 * and passes the result through prepareForJPEG and, if asked, applyOrientation. Metadata travels
 * with the image until encodeJPEG strips it from a copy, so blob can still fetch it from the
 * original.
 */
#include "platform/imaging/GXImageScaler.h"

#include "platform/imaging/GXImageDecoder.h"
#include "platform/workspace/RNTypeRegistry.h"

#include <algorithm>
#include <cmath>

namespace platform::imaging {

using platform::workspace::kRNTypeJPEG;
using vips::VImage;

// Never enlarges. 4000 by 3000 with a limit of 1000 gives 1000 by 750; a very thin side is kept at
// 1 pixel or more.
std::pair<int, int> GXImageScaler::targetSize(int width, int height, int maxPixelSize) {
    int longest = std::max(width, height);
    if (maxPixelSize <= 0 || longest <= maxPixelSize)
        return {width, height};
    double f = double(maxPixelSize) / longest;
    return {std::max(1, int(std::lround(width * f))), std::max(1, int(std::lround(height * f)))};
}

VImage GXImageScaler::decodeScaled(const std::shared_ptr<const std::string>& bytes,
                                   const std::string& type, const Request& request) {
    GXImageDecoder::Request load;
    load.dpi = request.dpi;
    VImage header = GXImageDecoder::open(bytes, type, load);
    auto [width, height] = targetSize(header.width(), header.height(), request.maxPixelSize);
    // Takes the strongest shrink that does not fall below the target. For 4000 by 3000 to 900 by
    // 675, 8 gives 500 by 375, too small, so 4 is used and resize reduces 1000 by 750.
    if (type == kRNTypeJPEG)
        for (int shrink : {8, 4, 2})
            if (header.width() / shrink >= width && header.height() / shrink >= height) {
                load.shrink = shrink;
                break;
            }
    load.sequential = true;
    VImage image = GXImageDecoder::open(bytes, type, load);
    if (image.width() != width || image.height() != height)
        image = image.resize(double(width) / image.width(),
                             VImage::option()->set("vscale", double(height) / image.height()));
    image = prepareForJPEG(image, request.toSRGB);
    // Turning reads pixels out of row order, which a sequential image cannot serve, hence the copy
    // in memory.
    if (request.applyOrientation)
        image = applyOrientation(image.copy_memory(), request.orientation);
    return image;
}

VImage GXImageScaler::applyOrientation(VImage image, int64_t orientation) {
    if (orientation < 2 || orientation > 8)
        return image;
    // The copy has its own header, so setting the tag does not alter an image shared with others.
    image = image.copy();
    image.set(VIPS_META_ORIENTATION, int(orientation));
    return image.autorot();
}

VImage GXImageScaler::prepareForJPEG(VImage image, bool toSRGB) {
    bool hasProfile = image.get_typeof(VIPS_META_ICC_NAME) != 0;
    if (image.interpretation() == VIPS_INTERPRETATION_CMYK)
        image = image.icc_transform(
            "srgb", VImage::option()->set("embedded", true)->set("input_profile", "cmyk"));
    else if (toSRGB && hasProfile)
        image = image.icc_transform("srgb", VImage::option()->set("embedded", true));
    // JPEG has no alpha. This precedes the band count, as grey with alpha has two bands and would
    // not pass for grey.
    if (image.has_alpha())
        image = image.flatten(VImage::option()->set("background", std::vector<double>{255.0}));
    bool grey = image.bands() == 1;
    if (image.format() != VIPS_FORMAT_UCHAR ||
        (!grey && image.interpretation() != VIPS_INTERPRETATION_sRGB))
        image = image.colourspace(grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    // Grey is left out because the sRGB profile describes three channels.
    if (toSRGB && !grey) {
        VipsBlob* srgb = nullptr;
        if (vips_profile_load("srgb", &srgb, nullptr) == 0 && srgb) {
            image = image.copy();
            size_t length = 0;
            const void* data = vips_blob_get(srgb, &length);
            vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, data, length);
            vips_area_unref(VIPS_AREA(srgb));
        }
    }
    return image;
}

std::string GXImageScaler::encodeJPEG(const VImage& image, int quality) {
    VImage bare = image.copy();
    for (const char* field :
         {VIPS_META_EXIF_NAME, VIPS_META_XMP_NAME, VIPS_META_IPTC_NAME, VIPS_META_ORIENTATION})
        if (bare.get_typeof(field) != 0)
            bare.remove(field);
    VipsBlob* out = bare.jpegsave_buffer(VImage::option()->set("Q", quality));
    size_t length = 0;
    const void* data = vips_blob_get(out, &length);
    // The bytes are copied before the blob that owns them is released.
    std::string encoded(static_cast<const char*>(data), length);
    vips_area_unref(VIPS_AREA(out));
    return encoded;
}

std::optional<std::string> GXImageScaler::blob(const VImage& image, const char* field) {
    if (image.get_typeof(field) == 0)
        return std::nullopt;
    size_t length = 0;
    const void* data = image.get_blob(field, &length);
    return std::string(static_cast<const char*>(data), length);
}

} // namespace platform::imaging
