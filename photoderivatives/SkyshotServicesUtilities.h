#pragma once

#include "photoderivatives/SkyshotAllowedRoots.h"
#include "platform/foundation/Value.h"
#include "platform/imaging/GXImageSource.h"
#include "platform/media/MVAsset.h"

#include <cstdint>
#include <memory>
#include <string>

namespace stillforge {

struct SkyshotSize {
    float width = 0;
    float height = 0;
    bool operator==(const SkyshotSize&) const = default;
};

// Image helpers of the service: sources with the type hint of the file's extension, and the
// dimensions image properties give.
class SkyshotServicesUtilities {
public:
    // The type identifier the extension names when it conforms to "public.image", else "".
    static std::string typeHintForExtension(const std::string& extension);
    // A source over an open file, hinted by the name's extension; null when unreadable.
    static std::shared_ptr<platform::imaging::GXImageSource>
    newImageSource(const SkyshotInput& input);
    static std::shared_ptr<platform::imaging::GXImageSource>
    newImageSourceFromImageAtURL(const std::string& path);
    // Fills what is not null; a value absent reads as 0 (orientation: 1).
    static void getDimensionsFromImageProperties(const platform::Dictionary& properties,
                                                 int32_t* orientationOut, int32_t* widthOut,
                                                 int32_t* heightOut);
    // The input size scaled by sqrt(maximum / (width · height)) when that is below 1. A
    // maximum of 0 or less sets no limit.
    static SkyshotSize targetSizeFromInputSize(SkyshotSize input, int64_t maximumPixelCount);
    // The zero size when no source or no properties can be read.
    static SkyshotSize sizeOfImageAtURL(const std::string& path, int32_t* orientationOut);
    // What a viewer sees of the first video track: its natural size turned by its transform.
    // The zero size without a video track.
    static SkyshotSize dimensionsForAVAsset(const platform::media::MVAsset& asset);
};

} // namespace stillforge
