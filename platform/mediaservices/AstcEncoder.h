#pragma once

#include "platform/mediaservices/ArtworkImage.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::mediaservices {

// ASTC in 4x4 blocks, LDR, as a .astc file: the 16-byte header (magic, block size, image
// size), then the blocks.
class AstcEncoder {
public:
    static constexpr uint32_t kMagic = 0x5CA1AB13;
    static constexpr unsigned kBlock = 4;
    static constexpr size_t kHeaderSize = 16;

    // The whole file; none when the encoder fails.
    static std::optional<std::vector<uint8_t>> encodeFile(const ArtworkImage& image);
    // The image a .astc file holds; none when it is no 4x4 .astc file.
    static std::optional<ArtworkImage> decodeFile(const std::vector<uint8_t>& file);
};

} // namespace platform::mediaservices
