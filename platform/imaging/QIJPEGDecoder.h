#pragma once

#include <memory>
#include <string>
#include <vector>
#include <vips/vips8>

namespace platform::imaging {

// libjpeg-turbo's scaled decode: the IDCT produces 1/2, 1/4 or 1/8 of the image directly, so
// a large photo is never decoded at full size for a small result.
class QIJPEGDecoder {
public:
    // The smallest of 1/8, 1/4, 1/2 and 1 that keeps the longest side at or above
    // `maxPixelSize` (0 = full size): the denominator.
    static int scaleDenominator(int width, int height, int maxPixelSize);
    // Decodes to 8-bit RGB at 1/denominator. Throws vips::VError on a damaged or truncated
    // stream, on an unsupported colour space or beyond the decode limits.
    static vips::VImage decode(const std::string& bytes, int maxPixelSize);
};

} // namespace platform::imaging
