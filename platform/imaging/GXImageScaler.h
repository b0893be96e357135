#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vips/vips8>

namespace platform::imaging {

// Decodes at the size asked for (shrinking JPEG in the DCT, PDF at the given resolution),
// bakes the orientation in on request, converts to 8-bit sRGB-or-grey for JPEG, and encodes.
class GXImageScaler {
public:
    struct Request {
        int maxPixelSize = 0; // longest side of the result; 0 keeps the decoded size
        bool applyOrientation = false;
        int64_t orientation = 1;
        bool toSRGB = false; // convert through the image's profile and embed sRGB's
        double dpi = 72;
    };

    // The result size for an image of width x height: the longest side bounded, never 0.
    static std::pair<int, int> targetSize(int width, int height, int maxPixelSize);
    static vips::VImage decodeScaled(const std::shared_ptr<const std::string>& bytes,
                                     const std::string& type, const Request& request);
    // Rotates and flips the pixels as an orientation tag says and returns them upright.
    static vips::VImage applyOrientation(vips::VImage image, int64_t orientation);
    // Flattens alpha, brings the pixels to 8-bit sRGB (or grey) and embeds sRGB's profile when
    // `toSRGB`; keeps the image's own profile otherwise.
    static vips::VImage prepareForJPEG(vips::VImage image, bool toSRGB);
    // JPEG bytes at Q `quality`, with the colour profile and no other metadata.
    static std::string encodeJPEG(const vips::VImage& image, int quality);
    static std::optional<std::string> blob(const vips::VImage& image, const char* field);
};

} // namespace platform::imaging
