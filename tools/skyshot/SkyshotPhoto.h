#pragma once

#include <string>

namespace skyshot {

// The photos skyshot makes and measures itself, beside what it asks of the service: a
// textured JPEG for a demonstration, and the pixel size of a result.
class SkyshotPhoto {
public:
    // Writes a width x height JPEG at a host path; false when it cannot.
    static bool write(const std::string& hostPath, int width, int height);
    // "WxH" of the image at a host path, or "" when it reads as none.
    static std::string size(const std::string& hostPath);
};

} // namespace skyshot
