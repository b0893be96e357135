#pragma once

#include "photoderivatives/SkyshotAllowedRoots.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <optional>
#include <string>

namespace stillforge {

// A still JPEG of a video's first picture, turned as it is shown and scaled to a maximum
// pixel count.
class SkyshotPosterFrameGenerator {
public:
    static constexpr double kQuality = 0.8;

    explicit SkyshotPosterFrameGenerator(const SkyshotAllowedRoots& roots) : roots_(roots) {}

    // Null on success.
    std::optional<platform::Error> generate(const std::string& inputURL, int64_t maximumPixelCount,
                                            const std::string& destinationURL) const;

private:
    const SkyshotAllowedRoots& roots_;
};

} // namespace stillforge
