/*
 * Holds what was read about one stream and works out its size as shown.
 */
#include "platform/media/MVAssetTrack.h"

#include <cmath>

namespace platform::media {

MVAssetTrack::MVAssetTrack(int trackID, std::string mediaType, std::string codec,
                           MVSize naturalSize, MVAffineTransform preferredTransform,
                           int64_t bitRate)
    : trackID_(trackID), mediaType_(std::move(mediaType)), codec_(std::move(codec)),
      naturalSize_(naturalSize), preferredTransform_(preferredTransform), bitRate_(bitRate) {}

// A clockwise turn (0, 1, -1, 0) of 1920x1080 gives -1080 and 1920; the absolute values make that
// 1080x1920.
MVSize MVAssetTrack::displaySize() const {
    const auto& t = preferredTransform_;
    double w = naturalSize_.width, h = naturalSize_.height;
    return {std::fabs(t.a * w + t.c * h), std::fabs(t.b * w + t.d * h)};
}

} // namespace platform::media
