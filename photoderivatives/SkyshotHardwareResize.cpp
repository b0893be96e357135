/*
 * Turns an image file into a JPEG by way of the transcode callback the caller passes in, then
 * writes the bytes to the destination in one atomic step. resize reads the image properties,
 * derives the decompression options and the metadata from them, and gives both to
 * transcodeImageToJPEG, which repeats the callback at falling quality while the data is over the
 * target file size. The write comes last, so a failed transcode leaves the destination unwritten
 * and the caller can still try another way. No state is kept between calls.
 */
#include "photoderivatives/SkyshotHardwareResize.h"

#include "photoderivatives/SkyshotLog.h"
#include "photoderivatives/SkyshotServicesError.h"
#include "photoderivatives/SkyshotServicesUtilities.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/QIQuince.h"

#include <algorithm>
#include <span>

namespace stillforge {

using platform::Dictionary;
namespace imaging = platform::imaging;

namespace {

// An option is set only when it applies, so an unchanged size with no baking in gives an empty
// dictionary. The size limit is one number, the longer edge: going from 4000 by 3000 to 2000 by
// 1500 passes 2000.
Dictionary decompressionOptions(bool bakeIn, SkyshotSize input, SkyshotSize target) {
    Dictionary options;
    if (bakeIn)
        options[imaging::kQuincePhotoDecompressionOption_ApplyTransform] = true;
    if (!(target == input))
        options[imaging::kQuincePhotoDecompressionOption_MaxPixelSize] =
            double(std::max(target.width, target.height));
    return options;
}

// Without a signature option to write there is nothing to return, and the callback then gets a
// null metadata pointer. Otherwise the whole property dictionary of the input is copied and the
// signatures are added to the copy.
std::optional<Dictionary> metadataFor(const Dictionary& properties,
                                      const SkyshotRequestOptions& options, bool bakeIn) {
    if (!options.requireMetadataChanges())
        return std::nullopt;
    Dictionary metadata = properties;
    // The pixels will already be turned, so an orientation left in the metadata would make a
    // viewer turn them a second time.
    if (bakeIn)
        metadata.erase(imaging::kGXImagePropertyOrientation);
    options.applyCommonMetadataToImageProperties(metadata);
    return metadata;
}

bool failWith(platform::Error* error) {
    platform::setError(error, SkyshotServicesError::make(SkyshotServicesErrorImageWriteFailed));
    return false;
}

} // namespace

bool SkyshotHardwareResize::resize(const SkyshotInput& input, const SkyshotFile& destination,
                                   int64_t maximumPixelCount, const SkyshotRequestOptions& options,
                                   const SkyshotTranscoder::Transcode& transcode,
                                   platform::Error* error) {
    SkyshotLog::debug("Resizing image at %@ to %@ with maximum pixel count %ld using hardware",
                      input.file.leaf, destination.leaf, long(maximumPixelCount));
    auto source = SkyshotServicesUtilities::newImageSource(input);
    if (!source) {
        platform::setError(
            error, SkyshotServicesError::make(SkyshotServicesErrorInputUnreadable,
                                              "Unable to create imageSource from input file"));
        return false;
    }
    Dictionary properties = source->copyPropertiesAtIndex(0).value_or(Dictionary{});
    // The properties are held by value, so the image source can be released before the transcode,
    // which works from the path.
    source.reset();
    int32_t width = 0, height = 0;
    SkyshotServicesUtilities::getDimensionsFromImageProperties(properties, nullptr, &width,
                                                               &height);
    const bool bakeIn = options.boolean(SkyshotServicesOptionBakeInOrientationKey);
    const SkyshotSize inputSize{float(width), float(height)};
    const SkyshotSize target =
        SkyshotServicesUtilities::targetSizeFromInputSize(inputSize, maximumPixelCount);
    const Dictionary decompression = decompressionOptions(bakeIn, inputSize, target);
    SkyshotLog::debug("Transcoding thumbnails from JPEG/HEIF data using input size %lf.%lf output "
                      "size %lf.%lf bake in orientation %@",
                      double(inputSize.width), double(inputSize.height), double(target.width),
                      double(target.height), bakeIn ? "YES" : "NO");
    const auto metadata = metadataFor(properties, options, bakeIn);
    // The metadata pointer refers to the local optional above and is good for this call only. A
    // missing or negative target file size reads as 0, which turns the retries off.
    auto data = transcodeImageToJPEG(
        input.heldPath(), decompression, metadata ? &*metadata : nullptr,
        options.unsignedInteger(SkyshotServicesOptionTargetFileSizeKey), transcode);
    // Empty data would report success with nothing written: the software path takes over.
    if (!data || data->empty())
        return failWith(error);
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data->data()), data->size());
    if (destination.folder.writeAtomically(destination.leaf, bytes, 0644,
                                           platform::fs::kProtectionClassNone) != 0)
        return failWith(error);
    return true;
}

std::optional<std::string> SkyshotHardwareResize::transcodeImageToJPEG(
    const std::string& inputPath, const Dictionary& decompression, const Dictionary* metadata,
    uint64_t targetFileSize, const SkyshotTranscoder::Transcode& transcode) {
    SkyshotLog::debug("Transcoding image using default quality with options: %@",
                      platform::Value(decompression));
    std::string data;
    // The -1 goes with the default quality named in the log line above; an explicit quality is
    // passed only by the retries.
    int32_t status = transcode(inputPath, &data, decompression, metadata, -1);
    int attempts = 1;
    // A target of 0 means no limit, so the first result stands whatever its size.
    if (targetFileSize != 0 && status == imaging::kQIQuinceStatusOK) {
        // Seven qualities, 0.825 down to 0.075.
        for (double q = kFirstRetryQuality; q > 0 && data.size() > targetFileSize;
             q -= kRetryQualityStep) {
            // With a target of 500000 bytes and a first result of 800000, a retry at 0.825 that
            // gives 600000 leads to one at 0.7; if that gives 450000 the loop ends with attempts
            // at 3.
            ++attempts;
            SkyshotLog::notice("Transcoded image is too large: %lu > %llu, re-transcoding with "
                               "explicit quality: %f",
                               (unsigned long)data.size(), (unsigned long long)targetFileSize, q);
            // Each retry starts from the input file and not from the JPEG before it, so losses do
            // not add up.
            status = transcode(inputPath, &data, decompression, metadata, q);
            // A failed retry fails the whole call: the larger result of an earlier attempt is not
            // used in its place.
            if (status != imaging::kQIQuinceStatusOK)
                break;
        }
    }
    if (status != imaging::kQIQuinceStatusOK) {
        SkyshotLog::error("Failed to transcode image: %d", int(status));
        return std::nullopt;
    }
    SkyshotLog::log(
        attempts > 1 ? platform::log::Logger::Level::Default : platform::log::Logger::Level::Debug,
        "Transcoded image %d times, actual size: %lu, target size of %llu: %@", attempts,
        (unsigned long)data.size(), (unsigned long long)targetFileSize, inputPath);
    return data;
}

} // namespace stillforge
