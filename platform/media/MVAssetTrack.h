#pragma once

#include "platform/media/MVTypes.h"

#include <string>

namespace platform::media {

inline constexpr const char* MVMediaTypeVideo = "vide";
inline constexpr const char* MVMediaTypeAudio = "soun";

// One stream of an asset as read when the asset was opened.
class MVAssetTrack {
public:
    MVAssetTrack(int trackID, std::string mediaType, std::string codec, MVSize naturalSize,
                 MVAffineTransform preferredTransform, int64_t bitRate);

    int trackID() const { return trackID_; } // the stream's index in the file
    const std::string& mediaType() const { return mediaType_; }
    const std::string& codec() const { return codec_; } // libav's name ("h264", "aac" …)
    MVSize naturalSize() const { return naturalSize_; } // as stored, before the transform
    MVAffineTransform preferredTransform() const { return preferredTransform_; }
    int64_t estimatedDataRate() const { return bitRate_; } // bits per second, 0 when unknown
    // The natural size turned by the transform: what a viewer sees.
    MVSize displaySize() const;

private:
    int trackID_;
    std::string mediaType_;
    std::string codec_;
    MVSize naturalSize_;
    MVAffineTransform preferredTransform_;
    int64_t bitRate_;
};

} // namespace platform::media
