#pragma once

#include "platform/foundation/Result.h"
#include "platform/media/MVAsset.h"
#include "platform/media/MVError.h"
#include "platform/media/MVTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::media {

struct MVTimeRange {
    double start = 0;    // seconds
    double duration = 0; // seconds; 0 = to the end
};

// What one export does: copy the streams, or make H.264 and AAC of them.
struct MVTranscodeSettings {
    bool passthrough = true;
    MVSize maximumSize;       // the box the shown picture fits in (transcoding only)
    int64_t videoBitRate = 0; // bits per second (transcoding only)
    int64_t audioBitRate = 0;
    // Pad the video to its rate, so that the file's size follows from the rates.
    bool constantBitRate = false;
    std::optional<MVTimeRange> timeRange;
    bool faststart = false;
    int rotationDegrees = 0;              // clockwise, on top of the track's own turn
    std::vector<MVMetadataItem> metadata; // the movie's items, written as they are
};

// One pass from an asset into a QuickTime file on a descriptor. Runs on the caller's thread.
class MVTranscoder {
public:
    using Progress = std::function<void(double fraction)>;

    MVTranscoder(std::shared_ptr<MVAsset> asset, MVTranscodeSettings settings);
    ~MVTranscoder();

    // Fails with kMVErrorCancelled once `cancel` is set. `progress` rises from 0 to 1.
    Status run(int outputFd, const std::atomic<bool>& cancel, const Progress& progress);
    // The stored size of the video the settings make, in whole even pixels.
    static MVSize encodedSize(const MVAssetTrack& track, MVSize maximumSize);
    // `t` turned a further `degrees` clockwise, shifted so that a picture of `size` stays on
    // screen.
    static MVAffineTransform turned(const MVAffineTransform& t, int degrees, MVSize size);

private:
    struct Job;
    std::shared_ptr<MVAsset> asset_;
    MVTranscodeSettings settings_;
};

} // namespace platform::media
