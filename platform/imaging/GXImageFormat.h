#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::imaging {

// What an image file's first bytes say it is. The bytes decide, never the file's name: a JPEG
// named ".png" is a JPEG.
class GXImageFormat {
public:
    // The type identifier of the content, or "" when it is no format we read.
    static std::string identify(const uint8_t* bytes, size_t length);
};

} // namespace platform::imaging
