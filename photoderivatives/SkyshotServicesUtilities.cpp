/*
 * Opens image sources with a type hint taken from the file extension, and reads or computes sizes
 * for images and videos. A hint goes from the extension through the type registry into the options
 * a source is created with. For an image at a path, the properties at index 0 are then searched
 * for width, height and orientation in a fixed order of fallbacks. The helpers keep no state
 * between calls.
 */
#include "photoderivatives/SkyshotServicesUtilities.h"

#include "platform/imaging/GXImageKeys.h"
#include "platform/workspace/RNTypeRegistry.h"

#include <cmath>
#include <limits>

namespace stillforge {

using platform::Dictionary;
using platform::Value;
namespace imaging = platform::imaging;
using platform::workspace::RNTypeRegistry;

namespace {

// Looks for the dot only after the last slash, so a dotted folder does not count. "/a.b/photo" and
// ".photo" both give an empty string, "photo.old.png" gives "png".
std::string extensionOfPath(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = leaf.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : leaf.substr(dot + 1);
}

Dictionary sourceOptions(const std::string& extension) {
    std::string hint = SkyshotServicesUtilities::typeHintForExtension(extension);
    if (hint.empty())
        return {};
    return Dictionary{{imaging::kGXImageSourceTypeIdentifierHint, hint}};
}

// A number that fits 32 bits, else nothing.
const Value* int32At(const Dictionary& d, const char* key) {
    // The returned pointer leads into the dictionary and holds only while that is alive and
    // unchanged. A number out of range counts as absent, so callers go on to their next key
    // instead of narrowing it.
    auto it = d.find(key);
    if (it == d.end() || !(it->second.isInteger() || it->second.isDouble()))
        return nullptr;
    double v = it->second.asDouble();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return nullptr;
    return &it->second;
}

// Tries the raw key, then the plain one, then the Exif one. A value that is present wins even when
// it is 0: raw 0 and plain 4032 give 0.
int32_t firstOf(const Dictionary& d, const Dictionary* exif, const char* raw, const char* plain,
                const char* exifKey, int32_t fallback) {
    if (const Value* v = int32At(d, raw))
        return int32_t(v->asInt());
    if (const Value* v = int32At(d, plain))
        return int32_t(v->asInt());
    if (exif)
        if (const Value* v = int32At(*exif, exifKey))
            return int32_t(v->asInt());
    return fallback;
}

const Dictionary* dictionaryAt(const Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->second.isDictionary() ? &it->second.asDictionary() : nullptr;
}

} // namespace

std::string SkyshotServicesUtilities::typeHintForExtension(const std::string& extension) {
    if (extension.empty())
        return {};
    auto type = RNTypeRegistry::preferredIdentifierForExtension(extension);
    // A known type that is no image is dropped as well, so a source is not told to expect, say, a
    // text file.
    if (!type || !RNTypeRegistry::conformsTo(*type, platform::workspace::kRNTypeImage))
        return {};
    return *type;
}

std::shared_ptr<imaging::GXImageSource>
SkyshotServicesUtilities::newImageSource(const SkyshotInput& input) {
    return imaging::GXImageSource::createWithDescriptor(input.fd,
                                                        sourceOptions(input.file.extension));
}

std::shared_ptr<imaging::GXImageSource>
SkyshotServicesUtilities::newImageSourceFromImageAtURL(const std::string& path) {
    return imaging::GXImageSource::createWithURL(path, sourceOptions(extensionOfPath(path)));
}

void SkyshotServicesUtilities::getDimensionsFromImageProperties(const Dictionary& properties,
                                                                int32_t* orientationOut,
                                                                int32_t* widthOut,
                                                                int32_t* heightOut) {
    const Dictionary* exif = dictionaryAt(properties, imaging::kGXImagePropertyExifDictionary);
    if (orientationOut) {
        const Dictionary* tiff = dictionaryAt(properties, imaging::kGXImagePropertyTIFFDictionary);
        const Value* v = int32At(properties, imaging::kGXImagePropertyOrientation);
        if (!v && tiff)
            v = int32At(*tiff, imaging::kGXImagePropertyTIFFOrientation);
        *orientationOut = v ? int32_t(v->asInt()) : 1;
    }
    if (widthOut)
        *widthOut = firstOf(properties, exif, imaging::kGXImagePropertyRawPixelWidth,
                            imaging::kGXImagePropertyPixelWidth,
                            imaging::kGXImagePropertyExifPixelXDimension, 0);
    if (heightOut)
        *heightOut = firstOf(properties, exif, imaging::kGXImagePropertyRawPixelHeight,
                             imaging::kGXImagePropertyPixelHeight,
                             imaging::kGXImagePropertyExifPixelYDimension, 0);
}

SkyshotSize SkyshotServicesUtilities::targetSizeFromInputSize(SkyshotSize input,
                                                              int64_t maximumPixelCount) {
    if (maximumPixelCount <= 0)
        return input;
    // Scaling both sides by the root scales the area by the whole ratio: 4000 by 3000 with a
    // maximum of 3,000,000 gives sqrt(0.25) = 0.5, so 2000 by 1500. With a zero side the
    // floating-point division gives infinity, which fails the test below and returns the input
    // unchanged.
    float f = std::sqrt(float(maximumPixelCount) / (input.width * input.height));
    if (f < 1)
        return {input.width * f, input.height * f};
    return input;
}

SkyshotSize SkyshotServicesUtilities::sizeOfImageAtURL(const std::string& path,
                                                       int32_t* orientationOut) {
    auto source = newImageSourceFromImageAtURL(path);
    auto properties = source ? source->copyPropertiesAtIndex(0) : std::nullopt;
    // On this way out orientationOut is not written, so the caller's own value stays there.
    if (!properties)
        return {};
    int32_t width = 0, height = 0;
    getDimensionsFromImageProperties(*properties, orientationOut, &width, &height);
    return {float(width), float(height)};
}

SkyshotSize SkyshotServicesUtilities::dimensionsForAVAsset(const platform::media::MVAsset& asset) {
    auto track = asset.firstVideoTrack();
    if (!track)
        return {};
    auto shown = track->displaySize();
    return {float(shown.width), float(shown.height)};
}

} // namespace stillforge
