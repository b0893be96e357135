/*
 * Turns one image of a source into JPEG bytes, kept in memory or also written to a path. The
 * factories refuse unsupported requests, addImageFromSource only stores its arguments, and
 * finalize does the work, so the image must be added first. There, encode turns the options into a
 * scaler request, has the image decoded, scaled and compressed, and then puts metadata back into
 * the compressed bytes. An empty string from encode stands for failure.
 */
#include "platform/imaging/GXImageDestination.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/imaging/GXImageDecoder.h"
#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/GXImageMetadata.h"
#include "platform/imaging/GXImageScaler.h"
#include "platform/workspace/RNTypeRegistry.h"

#include <algorithm>
#include <cmath>

namespace platform::imaging {
namespace {

using platform::workspace::kRNTypeJPEG;
using platform::workspace::kRNTypePDF;
using vips::VImage;

bool acceptable(const std::string& type, size_t count) {
    return type == kRNTypeJPEG && count == 1;
}

// Maps the 0 to 1 scale to Q: 0.8 gives 80, 0 is raised to 1 and 1.7 is held at 100. A value that
// is not a number leaves the default.
int jpegQuality(const Dictionary& options) {
    double quality = kGXImageDestinationDefaultQuality;
    if (auto q = options.find(kGXImageDestinationLossyCompressionQuality);
        q != options.end() && q->second.isNumber())
        quality = q->second.asDouble();
    return std::clamp(int(std::lround(quality * 100)), 1, 100);
}

double numberOr(const Dictionary& options, const char* key, double fallback) {
    auto it = options.find(key);
    return it != options.end() && it->second.isNumber() ? it->second.asDouble() : fallback;
}

bool optimisesColour(const Dictionary& options) {
    auto it = options.find(kGXImageDestinationOptimizeColorForSharing);
    if (it == options.end())
        return false;
    const Value& v = it->second;
    return (v.isBool() && v.asBool()) || (v.isString() && v.asString() == "sRGB");
}

// The properties among the options: what is left once the destination's own keys are gone.
Dictionary propertiesOf(Dictionary options) {
    // The dictionary was taken by value, so erasing here leaves the stored options whole.
    for (const char* key :
         {kGXImageDestinationLossyCompressionQuality, kGXImageDestinationImageMaxPixelSize,
          kGXImageDestinationCreateThumbnailWithTransform, kGXImageDestinationRasterizationDPI,
          kGXImageDestinationOptimizeColorForSharing})
        options.erase(key);
    return options;
}

} // namespace

std::shared_ptr<GXImageDestination>
GXImageDestination::createWithURL(const std::string& path, const std::string& type, size_t count) {
    return acceptable(type, count) ? std::make_shared<GXImageDestination>(path) : nullptr;
}

std::shared_ptr<GXImageDestination> GXImageDestination::createWithData(const std::string& type,
                                                                       size_t count) {
    return acceptable(type, count) ? std::make_shared<GXImageDestination>(std::nullopt) : nullptr;
}

void GXImageDestination::addImageFromSource(std::shared_ptr<GXImageSource> source, size_t index,
                                            const std::optional<Dictionary>& options) {
    // The first source wins; a later one, or an index other than 0, is ignored without an error.
    if (index != 0 || source_)
        return;
    source_ = std::move(source);
    options_ = options;
}

bool GXImageDestination::finalize() {
    if (!source_ || finalized_)
        return false;
    // Set before encoding, so a failed attempt counts too and every later call returns false.
    finalized_ = true;
    encoded_ = encode();
    // Checked before the write, so a failed encode leaves an existing file alone.
    if (encoded_.empty())
        return false;
    return !path_ || writeFileAtomically(*path_, encoded_).ok();
}

std::string GXImageDestination::encode() {
    const Dictionary none;
    const Dictionary& options = options_ ? *options_ : none;
    auto properties = source_->copyPropertiesAtIndex(0);
    if (!properties)
        return "";
    GXImageScaler::Request request;
    // A limit below 1 or not a number is ignored. The cap at 1e9 keeps the conversion to int in
    // range; fractions are cut, so 2048.7 becomes 2048.
    if (auto max = options.find(kGXImageDestinationImageMaxPixelSize);
        max != options.end() && max->second.isNumber() && max->second.asDouble() >= 1)
        request.maxPixelSize = int(std::min(max->second.asDouble(), 1e9));
    request.applyOrientation =
        getOr(options, kGXImageDestinationCreateThumbnailWithTransform, false);
    // A page is rasterised at the resolution asked (72 dpi when none is), within sane bounds.
    if (source_->type() == kRNTypePDF)
        request.dpi = std::clamp(
            numberOr(options, kGXImageDestinationRasterizationDPI, kGXImageDefaultRasterizationDPI),
            1.0, 1200.0);
    request.orientation = GXImageMetadata::orientationOf(*properties).value_or(1);
    request.toSRGB = optimisesColour(options);
    try {
        VImage image = GXImageScaler::decodeScaled(source_->bytes(), source_->type(), request);
        std::string encoded = GXImageScaler::encodeJPEG(image, jpegQuality(options));
        // Without options the image keeps its own metadata; with them, the options say.
        Dictionary written = options_ ? propertiesOf(options) : *properties;
        // The pixels are already turned, so a remaining orientation would make viewers turn them
        // again. {TIFF} goes too, because orientationOf falls back to it.
        if (request.applyOrientation) {
            written.erase(kGXImagePropertyOrientation);
            written.erase(kGXImagePropertyTIFFDictionary);
        }
        // encodeJPEG strips EXIF and XMP, so they are taken from the decoded image, with its size
        // after scaling and turning.
        GXImageMetadata::Base base{GXImageScaler::blob(image, VIPS_META_EXIF_NAME),
                                   GXImageScaler::blob(image, VIPS_META_XMP_NAME),
                                   std::pair(image.width(), image.height())};
        if (!GXImageMetadata::rewrite(encoded, written, base))
            return "";
        return encoded;
    } catch (const vips::VError&) {
        // vips collects error text in a shared buffer; clearing it keeps this failure out of later
        // messages.
        vips_error_clear();
        return "";
    }
}

} // namespace platform::imaging
