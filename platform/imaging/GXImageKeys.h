#pragma once

#include <cstdint>

// The keys of image properties and of source and destination options, the status domain of
// the photo-format library, and the decode limits every image file read here is held to.
namespace platform::imaging {

// Source options.
inline constexpr const char* kGXImageSourceTypeIdentifierHint = "kGXImageSourceTypeIdentifierHint";
// With it, the properties carry the image's own colour profile under kGXImagePropertyICCProfile.
inline constexpr const char* kGXImageSourceKeepOriginalProfile =
    "kGXImageSourceKeepOriginalProfile";

// Properties of an image.
inline constexpr const char* kGXImagePropertyPixelWidth = "PixelWidth";
inline constexpr const char* kGXImagePropertyPixelHeight = "PixelHeight";
inline constexpr const char* kGXImagePropertyRawPixelWidth = "RawPixelWidth";
inline constexpr const char* kGXImagePropertyRawPixelHeight = "RawPixelHeight";
inline constexpr const char* kGXImagePropertyOrientation = "Orientation";
inline constexpr const char* kGXImagePropertyHasAlpha = "HasAlpha";
inline constexpr const char* kGXImagePropertyProfileName = "ProfileName";
inline constexpr const char* kGXImagePropertyICCProfile = "ICCProfile";
inline constexpr const char* kGXImagePropertyTIFFDictionary = "{TIFF}";
inline constexpr const char* kGXImagePropertyTIFFOrientation = "Orientation";
inline constexpr const char* kGXImagePropertyExifDictionary = "{Exif}";
inline constexpr const char* kGXImagePropertyExifPixelXDimension = "PixelXDimension";
inline constexpr const char* kGXImagePropertyExifPixelYDimension = "PixelYDimension";
// The photo library's own XMP properties ("prefix:Name" -> string), in the namespace below.
inline constexpr const char* kGXImagePropertyXMPDictionary = "{XMP}";
inline constexpr const char* kGXImageXMPNamespace = "http://ns.velbin.com/photos/skyshot/1.0/";
inline constexpr const char* kGXImageXMPPrefix = "skyshot";

// Destination options; every other key of an options dictionary is a property written back.
inline constexpr const char* kGXImageDestinationLossyCompressionQuality =
    "kGXImageDestinationLossyCompressionQuality";
inline constexpr const char* kGXImageDestinationImageMaxPixelSize =
    "kGXImageDestinationImageMaxPixelSize";
inline constexpr const char* kGXImageDestinationCreateThumbnailWithTransform =
    "kGXImageDestinationCreateThumbnailWithTransform";
inline constexpr const char* kGXImageDestinationRasterizationDPI =
    "kGXImageDestinationRasterizationDPI";
// YES or "sRGB": converted to sRGB and the sRGB profile embedded, either way.
inline constexpr const char* kGXImageDestinationOptimizeColorForSharing =
    "kGXImageDestinationOptimizeColorForSharing";

// The quality a destination encodes at when none is given (0.8, Q 80).
inline constexpr double kGXImageDestinationDefaultQuality = 0.8;

// The status domain of the photo-format library's calls.
inline constexpr const char* JXOSStatusErrorDomain = "JXOSStatusErrorDomain";

// Decode limits: a file larger, or an image of more pixels (width times height, before any
// scaling), is refused before it is decoded, so a hostile header cannot make us allocate.
inline constexpr int64_t kGXImageMaximumFileSize = int64_t(128) << 20;
inline constexpr int64_t kGXImageMaximumPixelCount = int64_t(100) << 20;
// PDF pages are rasterised at this resolution unless the options name another.
inline constexpr double kGXImageDefaultRasterizationDPI = 72;

} // namespace platform::imaging
