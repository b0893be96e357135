#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::mediaservices {

// A decoded picture: 8-bit RGBA rows, top to bottom.
struct ArtworkImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    // A PNG or JPEG file, told apart by its first bytes, whatever its name; none for anything
    // else or a broken image.
    static std::optional<ArtworkImage> decodeFile(const std::string& path);
};

} // namespace platform::mediaservices
