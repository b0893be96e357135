/*
 * Makes a JPEG still from the first picture of a video. generate opens the input through the
 * allowed roots, checks duration and dimensions, and works out the target size; writePoster then
 * decodes, encodes and writes. Problems with the input get their own messages, while everything
 * from the destination onwards shares one error.
 */
#include "photoderivatives/SkyshotPosterFrameGenerator.h"

#include "photoderivatives/SkyshotLog.h"
#include "photoderivatives/SkyshotServicesError.h"
#include "photoderivatives/SkyshotServicesUtilities.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/media/MVAssetImageGenerator.h"

#include <span>

namespace stillforge {

namespace media = platform::media;
using platform::Error;

namespace {

// The format must contain a placeholder: without one, find returns npos and replace throws.
Error unreadable(const std::string& format, const std::string& what) {
    std::string message = format;
    message.replace(message.find("%@"), 2, what);
    return SkyshotServicesError::make(SkyshotServicesErrorInputUnreadable, message);
}

// Steps 5 and 6: every failure is the same error, the cause dropped.
bool writePoster(const std::shared_ptr<media::MVAsset>& asset, SkyshotSize target,
                 const SkyshotFile& destination) {
    media::MVAssetImageGenerator generator(asset);
    // The target comes from the dimensions as shown, so the picture has to be turned the same way
    // before the maximum size is applied to it.
    generator.setAppliesPreferredTrackTransform(true);
    generator.setMaximumSize({double(target.width), double(target.height)});
    auto image = generator.copyImageAtTimeZero();
    if (!image.ok())
        return false;
    auto jpeg = image->jpegData(SkyshotPosterFrameGenerator::kQuality);
    if (!jpeg.ok() || jpeg->empty())
        return false;
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(jpeg->data()), jpeg->size());
    return destination.folder.writeAtomically(destination.leaf, bytes, 0644,
                                              platform::fs::kProtectionClassNone) == 0;
}

} // namespace

std::optional<Error>
SkyshotPosterFrameGenerator::generate(const std::string& inputURL, int64_t maximumPixelCount,
                                      const std::string& destinationURL) const {
    SkyshotLog::debug("Generating poster frame for video at %@ to %@ with maximum pixel count %ld",
                      inputURL, destinationURL, long(maximumPixelCount));
    // A link on the way, or outside the allowed trees, reads as no file.
    auto input = inputURL.empty() ? nullptr : roots_.openInput(inputURL);
    if (!input)
        return SkyshotServicesError::inputMissing();
    // The asset is built on the descriptor already opened, so the path is not looked up a second
    // time.
    auto asset = media::MVAsset::assetWithDescriptor(input->fd);
    if (!asset)
        return unreadable("unable to create image source from %@", inputURL);
    if (!asset->duration().valid)
        return unreadable("invalid asset duration for %@", inputURL);
    const SkyshotSize shown = SkyshotServicesUtilities::dimensionsForAVAsset(*asset);
    if (shown == SkyshotSize{})
        return unreadable("invalid asset dimension for %@", inputURL);
    // The destination is opened only once the input has passed its checks, so a bad input is
    // reported first. A failure here is held until the test below and gives the same error as a
    // failed write.
    auto destination = roots_.openDestination(destinationURL);
    const SkyshotSize target =
        SkyshotServicesUtilities::targetSizeFromInputSize(shown, maximumPixelCount);
    if (!destination || !writePoster(asset, target, *destination))
        return SkyshotServicesError::make(SkyshotServicesErrorPosterFrameFailed);
    return std::nullopt;
}

} // namespace stillforge
