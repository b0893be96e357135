#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

// The image half of the photo-format library: JPEG and HEIF transcoding to JPEG at reduced
// size, and copying an image file with new metadata. Statuses are 0 for success and one of
// the kQIQuinceStatus… values otherwise (reported in JXOSStatusErrorDomain).
namespace platform::imaging {

inline constexpr const char* kQuincePhotoDecompressionOption_MaxPixelSize =
    "kQuincePhotoDecompressionOption_MaxPixelSize";
inline constexpr const char* kQuincePhotoDecompressionOption_ApplyTransform =
    "kQuincePhotoDecompressionOption_ApplyTransform";

// The quality quality -1 stands for.
inline constexpr double kQIQuinceDefaultQuality = 0.85;

enum : int32_t {
    kQIQuinceStatusOK = 0,
    kQIQuinceStatusBadArgument = -17100,
    kQIQuinceStatusUnreadable = -17101,        // missing, unreadable, empty or too large a file
    kQIQuinceStatusUnsupportedFormat = -17102, // no format this call handles (AVCI among them)
    kQIQuinceStatusDecodeFailed = -17103,      // damaged or truncated data
    kQIQuinceStatusLimitExceeded = -17104,     // dimensions beyond the decode limits
    kQIQuinceStatusEncodeFailed = -17105,
    kQIQuinceStatusWriteFailed = -17106,
};

// Decodes a JPEG (scaled in the DCT when a maximum pixel size is asked) or a HEIF/HEIC image,
// resizes to the maximum pixel size, applies the orientation when asked, and encodes JPEG at
// `quality` (0 < q <= 1, or -1). `metadata`, when not null, is the property dictionary the
// result carries; otherwise it carries the input's. `data` receives the bytes on success.
int32_t QIQuinceTranscodeImageFileToJPEG(const std::string& inputURL, std::string* data,
                                         const Dictionary& decompressionOptions,
                                         const Dictionary* metadata, double quality);

// Copies the image file's bytes to `outputURL` with its metadata rewritten from `properties`
// (orientation and our XMP properties); the image data is not re-encoded. `flags` must be 0.
int32_t QIQuinceCopyImageFileWithProperties(const std::string& inputURL,
                                            const std::string& outputURL,
                                            const Dictionary& properties, uint32_t flags);

} // namespace platform::imaging
