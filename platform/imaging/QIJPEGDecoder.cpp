/*
 * Decodes a JPEG to RGB, letting libjpeg-turbo shrink it by a power of two on the way. The header
 * is read first, because its dimensions drive the limit check, the denominator and the output
 * buffer before any pixels are decoded.
 */
#include "platform/imaging/QIJPEGDecoder.h"

#include "platform/imaging/GXImageDecoder.h"

#include <turbojpeg.h>

namespace platform::imaging {
namespace {

struct Handle {
    tjhandle h = tjInitDecompress();
    ~Handle() {
        if (h)
            tjDestroy(h);
    }
};

} // namespace

// Rounds up as TJSCALED does, so the size tested is the size decoded. For 4032 x 3024 and a bound
// of 1000, 1/8 gives 504, too small, and 1/4 gives 1008, so 4 is returned and the caller resizes
// the rest. An image already below the bound gets 1.
int QIJPEGDecoder::scaleDenominator(int width, int height, int maxPixelSize) {
    int longest = std::max(width, height);
    if (maxPixelSize <= 0)
        return 1;
    for (int d : {8, 4, 2})
        if ((longest + d - 1) / d >= maxPixelSize)
            return d;
    return 1;
}

vips::VImage QIJPEGDecoder::decode(const std::string& bytes, int maxPixelSize) {
    Handle handle;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!handle.h || tjDecompressHeader3(handle.h, data, bytes.size(), &width, &height,
                                         &subsampling, &colourspace) != 0)
        throw vips::VError("unreadable JPEG header");
    GXImageDecoder::checkLimits(width, height);
    // The decode below asks for RGB, which libjpeg-turbo cannot produce from CMYK or YCCK data.
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
        throw vips::VError("CMYK JPEG is not transcoded");
    int d = scaleDenominator(width, height, maxPixelSize);
    tjscalingfactor factor{1, d};
    int scaledWidth = TJSCALED(width, factor), scaledHeight = TJSCALED(height, factor);
    uint8_t* pixels = nullptr;
    vips::VImage image = GXImageDecoder::newRGBImage(scaledWidth, scaledHeight, &pixels);
    // Warnings (a truncated scan among them) fail the decode rather than leave grey rows.
    if (tjDecompress2(handle.h, data, bytes.size(), pixels, scaledWidth, 0, scaledHeight, TJPF_RGB,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
        throw vips::VError(std::string("JPEG decode failed: ") + tjGetErrorStr2(handle.h));
    return image;
}

} // namespace platform::imaging
