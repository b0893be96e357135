#pragma once

#include <memory>
#include <string>
#include <vips/vips8>

namespace platform::imaging {

// Opens encoded bytes with the one vips loader their type calls for (never a loader vips
// would guess), failing on truncated data and on images beyond the decode limits. The image
// is lazy: its header is read, its pixels when something asks for them. `bytes` must outlive
// every image made from it.
class GXImageDecoder {
public:
    // What checkLimits throws, so callers can tell a refused image from a damaged one.
    struct LimitExceeded : vips::VError {
        LimitExceeded() : vips::VError("image dimensions beyond the decode limits") {}
    };

    struct Request {
        int shrink = 1;  // JPEG only: decode at 1/2, 1/4 or 1/8 through the DCT
        double dpi = 72; // PDF only
        bool sequential = false;
    };

    // Starts vips once per process; safe from any thread.
    static void start();
    // Throws vips::VError when the bytes cannot be opened as `type` or break a limit.
    static vips::VImage open(const std::shared_ptr<const std::string>& bytes,
                             const std::string& type, const Request& request);
    // An 8-bit RGB image in memory for a decoder to fill row by row (`pixels`, width * 3 bytes a
    // row), so decoded pixels are held once.
    static vips::VImage newRGBImage(int width, int height, uint8_t** pixels);
    // Throws when width times height exceeds the decode limit.
    static void checkLimits(int width, int height);
};

} // namespace platform::imaging
