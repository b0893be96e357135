#pragma once

#include "photoderivatives/SkyshotAllowedRoots.h"
#include "photoderivatives/SkyshotRequestOptions.h"
#include "photoderivatives/SkyshotServicesUtilities.h"
#include "platform/foundation/Error.h"
#include "platform/imaging/GXImageSource.h"

namespace stillforge {

// The re-encode to JPEG (whatever the destination's extension) at the target size, with
// colour conversion and PDF rasterisation.
class SkyshotSoftwareResize {
public:
    static constexpr double kQuality = 0.8;
    static constexpr double kRasterizationDPI = 72;

    // False with error 2 when the properties cannot be read, encoding fails or the write does.
    static bool resize(const std::shared_ptr<platform::imaging::GXImageSource>& source,
                       const SkyshotFile& destination, SkyshotSize target,
                       const SkyshotRequestOptions& options, platform::Error* error);
    // The properties without the orientation tags, the TIFF dictionary's included.
    static platform::Dictionary metadataWithoutOrientation(const platform::Dictionary& properties);
};

} // namespace stillforge
