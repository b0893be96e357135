#pragma once

#include <string>
#include <vips/vips8>

namespace platform::imaging {

// HEIF and HEIC through libheif: the primary image, decoded to 8-bit RGB with the container's
// rotation and mirroring applied (so the pixels come out upright). libheif 1.15 has no AVC
// decoder: AVCI is refused before decoding.
class QIHEIFDecoder {
public:
    // Throws vips::VError when the file cannot be decoded or breaks the decode limits.
    static vips::VImage decode(const std::string& bytes);
};

} // namespace platform::imaging
