#pragma once

#include "platform/foundation/Result.h"
#include "platform/media/MVAsset.h"
#include "platform/media/MVImage.h"

#include <memory>

namespace platform::media {

// Still pictures of an asset's first video track.
class MVAssetImageGenerator {
public:
    explicit MVAssetImageGenerator(std::shared_ptr<MVAsset> asset);

    // Turn the picture as the track's transform says (only quarter turns and mirrors).
    void setAppliesPreferredTrackTransform(bool applies) { appliesTransform_ = applies; }
    // The result fits within this (after the transform), keeping its aspect; 0 = no bound.
    void setMaximumSize(MVSize size) { maximumSize_ = size; }
    // The first picture of the first video track.
    Result<MVImage> copyImageAtTimeZero() const;

private:
    std::shared_ptr<MVAsset> asset_;
    bool appliesTransform_ = false;
    MVSize maximumSize_;
};

} // namespace platform::media
