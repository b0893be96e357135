#pragma once

#include "platform/foundation/Error.h"
#include "platform/media/MVAsset.h"
#include "platform/media/MVMetadataItemFilter.h"
#include "platform/media/MVTranscoder.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::media {

inline constexpr const char* MVAssetExportPresetPassthrough = "MVAssetExportPresetPassthrough";
inline constexpr const char* MVAssetExportPresetSnapriver = "MVAssetExportPresetSnapriver";
inline constexpr const char* MVAssetExportPresetSnapriverVQ = "MVAssetExportPresetSnapriverVQ";
// QuickTime movie, .mov: the only file type exports write.
inline constexpr const char* MVFileTypeReelvaleMovie = "com.reelvale.quicktime-movie";

// The sharing presets make H.264 and AAC: the shown picture fits the box, at these rates.
struct MVExportPreset {
    const char* name;
    bool passthrough;
    int maximumWidth, maximumHeight;
    int64_t videoBitRate, audioBitRate;
};
inline constexpr MVExportPreset kMVExportPresets[] = {
    {MVAssetExportPresetPassthrough, true, 0, 0, 0, 0},
    {MVAssetExportPresetSnapriver, false, 640, 640, 1'500'000, 96'000},
    {MVAssetExportPresetSnapriverVQ, false, 960, 960, 3'500'000, 128'000},
};

enum MVAssetExportSessionStatus {
    MVAssetExportSessionStatusUnknown = 0,
    MVAssetExportSessionStatusWaiting = 1,
    MVAssetExportSessionStatusExporting = 2,
    MVAssetExportSessionStatusCompleted = 3,
    MVAssetExportSessionStatusFailed = 4,
    MVAssetExportSessionStatusCancelled = 5,
};

// Exports an asset into a QuickTime file on a worker thread.
class MVAssetExportSession : public std::enable_shared_from_this<MVAssetExportSession> {
public:
    // Null for a preset not in the table.
    static std::shared_ptr<MVAssetExportSession>
    exportSessionWithAsset(std::shared_ptr<MVAsset> asset, const std::string& presetName);
    static const MVExportPreset* presetNamed(const std::string& name);
    static bool determineCompatibilityOfExportPreset(const std::string& presetName,
                                                     const MVAsset& asset,
                                                     const std::string& fileType);

    std::vector<std::string> supportedFileTypes() const;
    // Opened (never through a link) when the export starts, replacing what is there.
    void setOutputURL(const std::string& path) { outputURL_ = path; }
    const std::string& outputURL() const { return outputURL_; }
    // Or a descriptor the caller opened read-write; the session keeps its own copy.
    void setOutputDescriptor(int fd);
    void setOutputFileType(const std::string& type) { outputFileType_ = type; }
    const std::string& outputFileType() const { return outputFileType_; }
    void setShouldOptimizeForNetworkUse(bool on) { faststart_ = on; }
    void setMetadataItemFilter(std::optional<MVMetadataItemFilter> f) { filter_ = std::move(f); }
    void setTimeRange(MVTimeRange range) { timeRange_ = range; }
    // A further clockwise turn of the picture (0, 90, 180, 270), written as its display matrix.
    void setRotation(int degrees) { rotation_ = degrees; }
    // The items the copy carries; unset, the asset's own.
    void setMetadata(std::vector<MVMetadataItem> items) { metadata_ = std::move(items); }

    // Runs once; the handler is called on the worker thread when the status is final.
    void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
    void cancelExport();

    MVAssetExportSessionStatus status() const { return status_.load(); }
    float progress() const { return progress_.load(); }
    std::optional<Error> error() const;

    MVAssetExportSession(std::shared_ptr<MVAsset> asset, const MVExportPreset& preset);
    ~MVAssetExportSession();

private:
    MVTranscodeSettings settings() const;
    Status run();
    void finish(Status result, const std::function<void()>& handler);

    std::shared_ptr<MVAsset> asset_;
    const MVExportPreset& preset_;
    std::string outputURL_;
    int outputFd_ = -1;
    std::string outputFileType_;
    bool faststart_ = false;
    std::optional<MVMetadataItemFilter> filter_;
    std::optional<MVTimeRange> timeRange_;
    int rotation_ = 0;
    std::optional<std::vector<MVMetadataItem>> metadata_;
    std::atomic<MVAssetExportSessionStatus> status_{MVAssetExportSessionStatusUnknown};
    std::atomic<float> progress_{0};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> started_{false};
    mutable std::mutex errorLock_;
    std::optional<Error> error_;
};

} // namespace platform::media
