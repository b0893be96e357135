#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::media {

// A decoded picture: 8-bit RGB, rows packed.
class MVImage {
public:
    MVImage(int width, int height, std::vector<uint8_t> rgb);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& rgb() const { return rgb_; }
    // The luma of one pixel, for checks of where a picture's content went.
    int lumaAt(int x, int y) const;
    // As a JPEG at `quality` 0…1.
    Result<std::string> jpegData(double quality) const;

private:
    int width_;
    int height_;
    std::vector<uint8_t> rgb_;
};

} // namespace platform::media
