/*
 * Encodes the first image of a source again as a JPEG in memory and writes it to the destination
 * at the end. The source's own properties are copied to form the encoder's options, then quality,
 * size, colour and the client's signature values are laid over them. The failures handled here
 * share one error code and a false result, and the destination is written only once a non-empty
 * encoding exists.
 */
#include "photoderivatives/SkyshotSoftwareResize.h"

#include "photoderivatives/SkyshotLog.h"
#include "photoderivatives/SkyshotServicesError.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/imaging/GXImageDestination.h"
#include "platform/imaging/GXImageKeys.h"
#include "platform/workspace/RNTypeRegistry.h"

#include <algorithm>
#include <span>

namespace stillforge {

using platform::Dictionary;
namespace imaging = platform::imaging;
using platform::workspace::kRNTypeJPEG;
using platform::workspace::kRNTypePDF;

namespace {

Dictionary destinationOptions(const imaging::GXImageSource& source, const Dictionary& properties,
                              SkyshotSize target, const SkyshotRequestOptions& options) {
    const bool bakeIn = options.boolean(SkyshotServicesOptionBakeInOrientationKey);
    // With the orientation baked into the pixels the tags must go, or a viewer would turn the
    // picture a second time.
    Dictionary d =
        bakeIn ? SkyshotSoftwareResize::metadataWithoutOrientation(properties) : properties;
    d[imaging::kGXImageDestinationLossyCompressionQuality] = SkyshotSoftwareResize::kQuality;
    // Only the longer side is passed on, cut to a whole number: a target of 1600.9 by 1200.7 gives
    // 1600.
    d[imaging::kGXImageDestinationImageMaxPixelSize] =
        int64_t(std::max(target.width, target.height));
    d[imaging::kGXImageDestinationCreateThumbnailWithTransform] = bakeIn;
    if (source.type() == kRNTypePDF)
        d[imaging::kGXImageDestinationRasterizationDPI] = SkyshotSoftwareResize::kRasterizationDPI;
    // One key takes either a boolean or a string. Keep, an absent option and an unknown number all
    // leave it untouched.
    switch (options.integer(SkyshotServicesOptionColorOutputKey)) {
    case SkyshotColorOutputOptimizeForSharing:
        d[imaging::kGXImageDestinationOptimizeColorForSharing] = true;
        break;
    case SkyshotColorOutputSRGB:
        d[imaging::kGXImageDestinationOptimizeColorForSharing] = "sRGB";
        break;
    default:
        break;
    }
    // Comes last so that the client's values replace those copied from the source.
    options.applyCommonMetadataToImageProperties(d);
    return d;
}

bool failWith(platform::Error* error) {
    platform::setError(error, SkyshotServicesError::make(SkyshotServicesErrorImageWriteFailed));
    return false;
}

} // namespace

bool SkyshotSoftwareResize::resize(const std::shared_ptr<imaging::GXImageSource>& source,
                                   const SkyshotFile& destination, SkyshotSize target,
                                   const SkyshotRequestOptions& options, platform::Error* error) {
    SkyshotLog::debug("Resizing image source %@ to %@ with target size %lf.%lf using software",
                      source->type(), destination.leaf, double(target.width),
                      double(target.height));
    auto properties = source->copyPropertiesAtIndex(
        0, Dictionary{{imaging::kGXImageSourceKeepOriginalProfile, true}});
    // Without properties there would be no size, quality or colour options: a full-size
    // encode reported as success.
    if (!properties)
        return failWith(error);
    auto encoder = imaging::GXImageDestination::createWithData(kRNTypeJPEG, 1);
    if (!encoder)
        return failWith(error);
    encoder->addImageFromSource(source, 0,
                                destinationOptions(*source, *properties, target, options));
    // The data is read only after finalize has succeeded; an empty result counts as a failure, so
    // no empty file is written.
    if (!encoder->finalize() || encoder->data().empty())
        return failWith(error);
    const std::string& data = encoder->data();
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    if (destination.folder.writeAtomically(destination.leaf, bytes, 0644,
                                           platform::fs::kProtectionClassNone) != 0)
        return failWith(error);
    return true;
}

Dictionary SkyshotSoftwareResize::metadataWithoutOrientation(const Dictionary& properties) {
    Dictionary copy = properties;
    // Orientation can sit in two places, and getDimensionsFromImageProperties falls back to the
    // TIFF one, so removing just the top-level tag would let the old value show through.
    copy.erase(imaging::kGXImagePropertyOrientation);
    auto tiff = copy.find(imaging::kGXImagePropertyTIFFDictionary);
    if (tiff != copy.end() && tiff->second.isDictionary()) {
        // The nested dictionary is changed as a copy and put back; an entry of another kind stays
        // as it is.
        Dictionary inner = tiff->second.asDictionary();
        inner.erase(imaging::kGXImagePropertyTIFFOrientation);
        tiff->second = inner;
    }
    return copy;
}

} // namespace stillforge
