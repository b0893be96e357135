/*
 * Runs one export per item: a factory checks the asset, the constructor works out the bit rates,
 * and a start hands the work to a detached thread that transcodes into a descriptor the item owns.
 * The progress object and the worker share a cancel flag, through which a cancellation reaches the
 * transcoder. The handler gets either a finished status with the file's size or a failure in this
 * file's error domain.
 */
#include "platform/media/QIVideoExport.h"

#include "platform/foundation/Uuid.h"
#include "platform/media/MVAssetExportSession.h"
#include "platform/media/MVTranscoder.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::media {

namespace {

constexpr int64_t kProgressUnits = 100;
constexpr int64_t kAudioBitRate = 64'000;
constexpr int64_t kMinimumVideoBitRate = 100'000;
// What the container and the audio's framing take beside the streams' rates.
constexpr double kContainerShare = 0.01;
constexpr double kMaximumSide = 1920;

} // namespace

Error videoExportError(int64_t code, const std::string& description) {
    return Error::withDescription(kQIVideoExportErrorDomain, code, description);
}

QIVideoExport::QIVideoExport(std::shared_ptr<MVAsset> asset, uint64_t targetFileSize)
    : asset_(std::move(asset)), identifier_(Uuid::random().string()),
      progress_(JXProgress::discreteProgressWithTotalUnitCount(kProgressUnits)) {
    // The sharing preset's rate stands when there is no target size or the duration is not
    // positive.
    const MVExportPreset* sharing =
        MVAssetExportSession::presetNamed(MVAssetExportPresetSnapriverVQ);
    bool audio = !asset_->tracksWithMediaType(MVMediaTypeAudio).empty();
    audioBitRate_ = audio ? kAudioBitRate : 0;
    videoBitRate_ = sharing->videoBitRate;
    double seconds = asset_->duration().seconds();
    if (targetFileSize > 0 && seconds > 0) {
        // Bits per second for the whole file, less the container's share. With sound, 1,000,000
        // bytes over 10 seconds come to about 792,000, which leaves some 728,000 for the picture.
        double bits = double(targetFileSize) * 8 * (1 - kContainerShare) / seconds;
        // The floor wins over the target: 100,000 bytes over 10 seconds with sound would leave
        // about 15,200, so 100,000 is used and the file comes out larger than asked.
        videoBitRate_ = std::max(kMinimumVideoBitRate, int64_t(bits) - audioBitRate_);
    }
    // The handler holds the flag and not the item, so it neither dangles nor keeps the item alive.
    progress_->setCancellationHandler([cancel = cancel_] { cancel->store(true); });
}

QIVideoExport::~QIVideoExport() {
    if (destinationFd_ >= 0)
        ::close(destinationFd_);
}

Result<std::shared_ptr<QIVideoExport>> QIVideoExport::make(std::shared_ptr<MVAsset> asset,
                                                           uint64_t targetFileSize) {
    // Must come before construction, as the constructor dereferences the asset without a check.
    if (!asset || !asset->duration().valid || !asset->firstVideoTrack())
        return videoExportError(kQIVideoExportErrorUnreadable, "no video we can export");
    return std::make_shared<QIVideoExport>(std::move(asset), targetFileSize);
}

Result<std::shared_ptr<QIVideoExport>>
QIVideoExport::singlePassExportItem(const std::string& inputPath,
                                    const std::string& destinationPath, uint64_t targetFileSize) {
    // The destination is only remembered here. Its descriptor stays -1, which tells the start to
    // open the path, so an existing file is not truncated until then.
    auto item = make(MVAsset::assetWithURL(inputPath), targetFileSize);
    if (item)
        (*item)->destinationPath_ = destinationPath;
    return item;
}

Result<std::shared_ptr<QIVideoExport>>
QIVideoExport::singlePassExportItem(int inputFd, int destinationFd, uint64_t targetFileSize) {
    auto item = make(MVAsset::assetWithDescriptor(inputFd), targetFileSize);
    if (!item)
        return item;
    (*item)->destinationFd_ = destinationFd < 0 ? -1 : ::fcntl(destinationFd, F_DUPFD_CLOEXEC, 0);
    // A negative descriptor and a failed duplication both end here. The duplicate is closed by the
    // item's destructor, so the caller may close its own at any time, though both share one file
    // offset.
    if ((*item)->destinationFd_ < 0)
        return videoExportError(kQIVideoExportErrorOutput, "no destination descriptor");
    return item;
}

// Replaces any earlier list. Call it before the start, since the worker reads the list without a
// lock.
void QIVideoExport::setAdditionalMetadata(std::vector<MVMetadataItem> items) {
    metadata_ = std::move(items);
}

Status QIVideoExport::startWithOutputHandler(OutputHandler handler) {
    // Testing and setting in one atomic step lets just one of two simultaneous starts through. The
    // flag is never reset, so an item is good for one attempt.
    if (started_.exchange(true))
        return videoExportError(kQIVideoExportErrorAlreadyStarted, "the item has started");
    if (destinationFd_ < 0) {
        destinationFd_ = ::open(destinationPath_.c_str(),
                                O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (destinationFd_ < 0)
            return videoExportError(kQIVideoExportErrorOutput, "the destination cannot be opened");
    }
    // The worker keeps the item alive until its handler has run.
    std::thread([self = shared_from_this(), handler = std::move(handler)] {
        self->run(handler);
    }).detach();
    return {};
}

void QIVideoExport::run(const OutputHandler& handler) {
    MVTranscodeSettings settings;
    settings.passthrough = false;
    settings.maximumSize = {kMaximumSide, kMaximumSide};
    settings.videoBitRate = videoBitRate_;
    settings.audioBitRate = audioBitRate_;
    settings.constantBitRate = true;
    settings.faststart = true;
    // The video's own items come first and the added ones follow; items with equal keys are not
    // merged.
    settings.metadata = asset_->metadata();
    settings.metadata.insert(settings.metadata.end(), metadata_.begin(), metadata_.end());
    MVTranscoder transcoder(asset_, settings);
    auto progress = progress_;
    Status result = transcoder.run(destinationFd_, *cancel_, [progress](double fraction) {
        // The cast drops the fraction, so 0.999 shows as 99 and the last unit waits for a full
        // 1.0.
        progress->setCompletedUnitCount(int64_t(fraction * kProgressUnits));
    });
    if (!result.ok()) {
        // The flag is checked as well as the code, so a failure after a cancellation is reported
        // as cancelled whatever error the transcoder gave. Other failures carry the transcoder's
        // error as the underlying one. A cancellation that comes too late to make the transcoder
        // fail still ends as finished.
        bool cancelled = cancel_->load() || result.error().code() == kMVErrorCancelled;
        Error error = cancelled ? videoExportError(kQIVideoExportErrorCancelled, "cancelled")
                                : Error(kQIVideoExportErrorDomain, kQIVideoExportErrorEncode, {},
                                        std::make_shared<Error>(result.error()));
        handler(QIVideoExportStatusFailed, {}, error);
        return;
    }
    struct stat st {};
    ::fstat(destinationFd_, &st);
    handler(QIVideoExportStatusFinished, {0, uint64_t(st.st_size)}, std::nullopt);
}

} // namespace platform::media
