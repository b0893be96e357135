#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/JXProgress.h"
#include "platform/foundation/Result.h"
#include "platform/media/MVAsset.h"
#include "platform/media/MVTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::media {

// The errors of single-pass items, in their own domain.
inline constexpr const char* kQIVideoExportErrorDomain = "QIVideoExportErrorDomain";
enum QIVideoExportErrorCode {
    kQIVideoExportErrorUnreadable = 1, // no movie, or none we can export
    kQIVideoExportErrorOutput = 2,     // the destination cannot be opened or written
    kQIVideoExportErrorEncode = 3,
    kQIVideoExportErrorAlreadyStarted = 4,
    kQIVideoExportErrorCancelled = 5,
};

// What a start's output handler reports.
enum QIVideoExportStatus {
    QIVideoExportStatusUnknown = 0,
    QIVideoExportStatusFailed = 1,
    QIVideoExportStatusFinished = 3,
};

struct QIByteRange {
    uint64_t location = 0;
    uint64_t length = 0;
};

// One H.264 + AAC export of a video in a single pass, its rate chosen so that the file comes
// out near a target size. Its progress has 100 units; cancelling it ends the export.
class QIVideoExport : public std::enable_shared_from_this<QIVideoExport> {
public:
    // 0 = no target: the sharing rate. An error for an input that is no movie we export.
    static Result<std::shared_ptr<QIVideoExport>>
    singlePassExportItem(const std::string& inputPath, const std::string& destinationPath,
                         uint64_t targetFileSize);
    // Over descriptors the caller opened (the destination read-write); the item keeps copies.
    static Result<std::shared_ptr<QIVideoExport>>
    singlePassExportItem(int inputFd, int destinationFd, uint64_t targetFileSize);
    ~QIVideoExport();

    const std::string& identifier() const { return identifier_; }
    const std::shared_ptr<JXProgress>& progress() const { return progress_; }
    void setAdditionalMetadata(std::vector<MVMetadataItem> items);
    // The video bit rate a target size comes to for this item's duration.
    int64_t videoBitRate() const { return videoBitRate_; }

    using OutputHandler =
        std::function<void(QIVideoExportStatus, QIByteRange, const std::optional<Error>&)>;
    // Starts on a worker thread; the handler runs there once. An error when it did not start.
    Status startWithOutputHandler(OutputHandler handler);

    QIVideoExport(std::shared_ptr<MVAsset> asset, uint64_t targetFileSize);

private:
    static Result<std::shared_ptr<QIVideoExport>> make(std::shared_ptr<MVAsset> asset,
                                                       uint64_t targetFileSize);
    void run(const OutputHandler& handler);

    std::shared_ptr<MVAsset> asset_;
    std::string identifier_;
    std::shared_ptr<JXProgress> progress_;
    std::vector<MVMetadataItem> metadata_;
    int64_t videoBitRate_ = 0;
    int64_t audioBitRate_ = 0;
    std::string destinationPath_;
    int destinationFd_ = -1;
    // Shared with the progress's handler, which may outlive the item.
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> started_{false};
};

Error videoExportError(int64_t code, const std::string& description);

} // namespace platform::media
