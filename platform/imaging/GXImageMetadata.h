#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::imaging {

// EXIF and XMP through exiv2: read into image properties, and written back into encoded
// bytes from them. Damaged metadata reads as absent; it never fails the image.
class GXImageMetadata {
public:
    // Adds the orientation (top level and {TIFF}) and {Exif}'s pixel dimensions of an EXIF
    // block (with or without its "Exif\0\0" header).
    static void addExifProperties(std::string_view exif, Dictionary& properties);
    // Adds {XMP} with the properties of our namespace from an XMP packet.
    static void addXmpProperties(std::string_view xmp, Dictionary& properties);
    // Both, from a whole JPEG, PNG or TIFF file, as exiv2 finds them in its container.
    static void addFileProperties(std::string_view file, Dictionary& properties);
    // The orientation the properties hold, top level first, then {TIFF}'s.
    static std::optional<int64_t> orientationOf(const Dictionary& properties);

    // What a rewrite starts from: EXIF and XMP blocks to take in place of the encoded image's
    // own (a derivative carries its source's), and the pixel size to record.
    struct Base {
        std::optional<std::string> exif;
        std::optional<std::string> xmp;
        std::optional<std::pair<int, int>> pixelSize;
    };
    // Rewrites the metadata of encoded JPEG, PNG or TIFF bytes, leaving the image data as it
    // is: the orientation becomes the properties' (removed when they hold none), {XMP} replaces
    // every property of our namespace, other EXIF and XMP stay. False when exiv2 cannot.
    static bool rewrite(std::string& encoded, const Dictionary& properties, const Base& base);
};

} // namespace platform::imaging
