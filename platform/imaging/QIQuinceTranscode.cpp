/*
 * Turns a JPEG or HEIF file into a JPEG of bounded size. The public function checks arguments,
 * reads and identifies the file, opens its header and collects its properties; transcode then
 * decodes, resizes, turns, encodes and writes the metadata back. Pixels and metadata travel apart:
 * profile, EXIF and XMP come from the separately opened header, not from the decoded image.
 * Exceptions from libvips and the decoders become statuses in the public function.
 */
#include "platform/imaging/GXImageDecoder.h"
#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/GXImageMetadata.h"
#include "platform/imaging/GXImageScaler.h"
#include "platform/imaging/GXImageSource.h"
#include "platform/imaging/QIHEIFDecoder.h"
#include "platform/imaging/QIJPEGDecoder.h"
#include "platform/imaging/QIQuince.h"
#include "platform/workspace/RNTypeRegistry.h"

#include <cmath>

namespace platform::imaging {
namespace {

using namespace platform::workspace;
using vips::VImage;

// NaN fails each of these comparisons and is refused.
bool validQuality(double quality) {
    return quality == -1 || (quality > 0 && quality <= 1);
}

// A missing, non-numeric or below-1 value gives 0, meaning no bound. Fractions are cut, 1500.9 to
// 1500, and the cap keeps large values within int.
int maxPixelSizeOf(const Dictionary& options) {
    auto it = options.find(kQuincePhotoDecompressionOption_MaxPixelSize);
    if (it == options.end() || !it->second.isNumber() || it->second.asDouble() < 1)
        return 0;
    return int(std::min(it->second.asDouble(), 1e9));
}

struct Input {
    std::shared_ptr<const std::string> bytes;
    std::string type;
    VImage header; // metadata and full size, no pixels decoded
    Dictionary properties;
};

int32_t transcode(const Input& input, std::string* data, const Dictionary& options,
                  const Dictionary* metadata, double quality) {
    int maxPixelSize = maxPixelSizeOf(options);
    bool applyTransform = getOr(options, kQuincePhotoDecompressionOption_ApplyTransform, false);
    VImage image = input.type == kRNTypeJPEG ? QIJPEGDecoder::decode(*input.bytes, maxPixelSize)
                                             : QIHEIFDecoder::decode(*input.bytes);
    // HEIF's pixels come out upright (the container's transform is part of decoding); JPEG's
    // as stored, with the orientation tag to say how to show them.
    bool upright = input.type != kRNTypeJPEG;
    // A JPEG may already have been shrunk by its decoder, so the target comes from the header's
    // full size: 4032 x 3024 bounded to 1000 is decoded at 1008 x 756, then resized to 1000 x 750.
    int fullWidth = upright ? image.width() : input.header.width();
    int fullHeight = upright ? image.height() : input.header.height();
    auto [width, height] = GXImageScaler::targetSize(fullWidth, fullHeight, maxPixelSize);
    if (image.width() != width || image.height() != height)
        image = image.resize(double(width) / image.width(),
                             VImage::option()->set("vscale", double(height) / image.height()));
    if (auto profile = GXImageScaler::blob(input.header, VIPS_META_ICC_NAME)) {
        // libvips metadata must not be changed on an image that others may share; copy gives a new
        // header over the same pixels.
        image = image.copy();
        vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, profile->data(),
                                 profile->size());
    }
    // The caller's dictionary replaces the input's properties as a whole; the two are not merged.
    Dictionary written = metadata ? *metadata : input.properties;
    if (applyTransform && !upright)
        image = GXImageScaler::applyOrientation(
            image.copy_memory(), GXImageMetadata::orientationOf(input.properties).value_or(1));
    // The pixels are upright now, so an orientation left in place would make viewers turn them a
    // second time. HEIF takes this path even when no transform was asked for.
    if (applyTransform || upright) {
        written.erase(kGXImagePropertyOrientation);
        written.erase(kGXImagePropertyTIFFDictionary);
    }
    image = GXImageScaler::prepareForJPEG(image, false);
    // The product is rounded because 0.29 * 100 falls just under 29 in floating point; the clamp
    // lifts a quality of 0.004, which rounds to 0, up to 1.
    double q = quality == -1 ? kQIQuinceDefaultQuality : quality;
    std::string encoded =
        GXImageScaler::encodeJPEG(image, std::clamp(int(std::lround(q * 100)), 1, 100));
    GXImageMetadata::Base base{GXImageScaler::blob(input.header, VIPS_META_EXIF_NAME),
                               GXImageScaler::blob(input.header, VIPS_META_XMP_NAME),
                               std::pair(image.width(), image.height())};
    // `data` is assigned only after both steps succeed, so a failure leaves the caller's string as
    // it was.
    if (encoded.empty() || !GXImageMetadata::rewrite(encoded, written, base))
        return kQIQuinceStatusEncodeFailed;
    *data = std::move(encoded);
    return kQIQuinceStatusOK;
}

} // namespace

int32_t QIQuinceTranscodeImageFileToJPEG(const std::string& inputURL, std::string* data,
                                         const Dictionary& decompressionOptions,
                                         const Dictionary* metadata, double quality) {
    if (!data || !validQuality(quality))
        return kQIQuinceStatusBadArgument;
    // Read as a source reads: within the file-size limit, identified by content.
    auto source = GXImageSource::createWithURL(inputURL);
    if (!source)
        return kQIQuinceStatusUnreadable;
    Input input{source->bytes(), source->type(), {}, {}};
    if (input.type != kRNTypeJPEG && input.type != kRNTypeHEIC && input.type != kRNTypeHEIF)
        return kQIQuinceStatusUnsupportedFormat;
    try {
        input.header = GXImageDecoder::open(input.bytes, input.type, {});
        GXImageMetadata::addExifProperties(
            GXImageScaler::blob(input.header, VIPS_META_EXIF_NAME).value_or(""), input.properties);
        GXImageMetadata::addXmpProperties(
            GXImageScaler::blob(input.header, VIPS_META_XMP_NAME).value_or(""), input.properties);
        return transcode(input, data, decompressionOptions, metadata, quality);
    } catch (const GXImageDecoder::LimitExceeded&) {
        vips_error_clear();
        return kQIQuinceStatusLimitExceeded;
    } catch (const vips::VError&) {
        vips_error_clear();
        return kQIQuinceStatusDecodeFailed;
    }
}

} // namespace platform::imaging
