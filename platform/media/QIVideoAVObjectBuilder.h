#pragma once

#include "platform/foundation/Result.h"
#include "platform/media/MVAsset.h"
#include "platform/media/MVAssetExportSession.h"
#include "platform/media/QIVideoAdjustments.h"

#include <memory>
#include <string>

namespace platform::media {

// Turns an asset and its adjustments into the media objects that render them.
class QIVideoAVObjectBuilder {
public:
    // Without adjustments the asset is exported as it is.
    QIVideoAVObjectBuilder(std::shared_ptr<MVAsset> asset,
                           std::shared_ptr<const QIVideoAdjustments> adjustments);

    // A session with the trim as its time range and the rotation applied; an error for an
    // unknown or incompatible preset, or a trim past the asset's end.
    Result<std::shared_ptr<MVAssetExportSession>>
    exportSessionWithPreset(const std::string& presetName) const;

private:
    std::shared_ptr<MVAsset> asset_;
    std::shared_ptr<const QIVideoAdjustments> adjustments_;
};

} // namespace platform::media
