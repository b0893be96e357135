#pragma once

#include <string>

namespace skyshot {

// The movies skyshot makes itself for a demonstration: H.264 in a QuickTime file, a gradient
// moving under a bright block in the top-left corner, 25 frames a second.
class SkyshotClip {
public:
    // Writes the clip at a host path; false when an encoder or the file fails.
    static bool write(const std::string& hostPath, int width, int height, double seconds);
};

} // namespace skyshot
