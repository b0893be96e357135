#pragma once

#include "photoderivatives/SkyshotAllowedRoots.h"
#include "photoderivatives/SkyshotRequestOptions.h"
#include "photoderivatives/SkyshotTranscoder.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace stillforge {

// The JPEG/HEIF transcode at reduced size, with quality retries toward a target file size.
class SkyshotHardwareResize {
public:
    // The first retry's quality and the step down to each next.
    static constexpr double kFirstRetryQuality = 0.825;
    static constexpr double kRetryQualityStep = 0.125;

    // False with error 1 when the input cannot be opened as an image, error 2 for any later
    // failure (no data, empty data, a failed write).
    static bool resize(const SkyshotInput& input, const SkyshotFile& destination,
                       int64_t maximumPixelCount, const SkyshotRequestOptions& options,
                       const SkyshotTranscoder::Transcode& transcode, platform::Error* error);
    // The encoded data, or nothing when a transcode failed. Data still larger than the target
    // after the last retry is returned as it is.
    static std::optional<std::string>
    transcodeImageToJPEG(const std::string& inputPath, const platform::Dictionary& decompression,
                         const platform::Dictionary* metadata, uint64_t targetFileSize,
                         const SkyshotTranscoder::Transcode& transcode);
};

} // namespace stillforge
