/*
 * Builds an export session in three steps: check the preset against the asset, fix the output
 * type, then apply the trim and rotation. Bad input comes back as an error in the imaging status
 * domain, not as a null session.
 */
#include "platform/media/QIVideoAVObjectBuilder.h"

#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/QIQuince.h"

namespace platform::media {

namespace {
Error badArgument(const std::string& description) {
    return Error::withDescription(imaging::JXOSStatusErrorDomain,
                                  imaging::kQIQuinceStatusBadArgument, description);
}
} // namespace

QIVideoAVObjectBuilder::QIVideoAVObjectBuilder(
    std::shared_ptr<MVAsset> asset, std::shared_ptr<const QIVideoAdjustments> adjustments)
    : asset_(std::move(asset)), adjustments_(std::move(adjustments)) {}

Result<std::shared_ptr<MVAssetExportSession>>
QIVideoAVObjectBuilder::exportSessionWithPreset(const std::string& presetName) const {
    if (!asset_ || !MVAssetExportSession::determineCompatibilityOfExportPreset(
                       presetName, *asset_, MVFileTypeReelvaleMovie))
        return badArgument("the preset cannot export this video");
    auto session = MVAssetExportSession::exportSessionWithAsset(asset_, presetName);
    session->setOutputFileType(MVFileTypeReelvaleMovie);
    // The output type is already set here, so an unadjusted export differs only in having no time
    // range or rotation of its own.
    if (!adjustments_)
        return session;
    double length = asset_->duration().seconds();
    if (adjustments_->hasTrim()) {
        // The adjustments were parsed without knowing the video, so its length is checked here. A
        // start equal to the length would leave nothing to export.
        if (adjustments_->trimStart() >= length)
            return badArgument("the trim starts past the video's end");
        double end = adjustments_->trimEnd() > 0 ? adjustments_->trimEnd() : length;
        // The range is a start and a length, not two times: a trim from 2 to 5 gives {2, 3}, and a
        // start of 2 with no end in a 10-second video gives {2, 8}.
        session->setTimeRange({adjustments_->trimStart(), end - adjustments_->trimStart()});
    }
    session->setRotation(adjustments_->rotation());
    return session;
}

} // namespace platform::media
