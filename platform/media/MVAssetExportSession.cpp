/*
 * Exports an asset to a movie file with a named preset, on a detached worker thread. The caller
 * makes a session, sets its output and options, and starts it; the worker runs the transcoder, and
 * finish() records the outcome and calls the handler. Status, progress and the cancel request are
 * atomics and the error has its own lock, so other threads can follow the export. The options have
 * no such guard: set them before starting.
 */
#include "platform/media/MVAssetExportSession.h"

#include "platform/media/MVFormatInput.h"

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace platform::media {

const MVExportPreset* MVAssetExportSession::presetNamed(const std::string& name) {
    // By reference, since the address of the table's own entry is returned; a copy would dangle.
    for (const auto& p : kMVExportPresets)
        if (name == p.name)
            return &p;
    return nullptr;
}

bool MVAssetExportSession::determineCompatibilityOfExportPreset(const std::string& presetName,
                                                                const MVAsset& asset,
                                                                const std::string& fileType) {
    const MVExportPreset* preset = presetNamed(presetName);
    if (!preset || fileType != MVFileTypeReelvaleMovie)
        return false;
    // Besides being readable, the asset needs a known duration and at least one track, even for
    // passthrough.
    if (!asset.isReadable() || !asset.duration().valid || asset.tracks().empty())
        return false;
    // A sharing preset makes a video: it needs a picture to make it of.
    return preset->passthrough || asset.firstVideoTrack().has_value();
}

std::shared_ptr<MVAssetExportSession>
MVAssetExportSession::exportSessionWithAsset(std::shared_ptr<MVAsset> asset,
                                             const std::string& presetName) {
    const MVExportPreset* preset = presetNamed(presetName);
    if (!asset || !preset)
        return nullptr;
    // Owned by a shared_ptr from the start, which shared_from_this needs when the export begins.
    return std::make_shared<MVAssetExportSession>(std::move(asset), *preset);
}

MVAssetExportSession::MVAssetExportSession(std::shared_ptr<MVAsset> asset,
                                           const MVExportPreset& preset)
    : asset_(std::move(asset)), preset_(preset) {}

MVAssetExportSession::~MVAssetExportSession() {
    if (outputFd_ >= 0)
        ::close(outputFd_);
}

std::vector<std::string> MVAssetExportSession::supportedFileTypes() const {
    if (!determineCompatibilityOfExportPreset(preset_.name, *asset_, MVFileTypeReelvaleMovie))
        return {};
    return {MVFileTypeReelvaleMovie};
}

// Keeps a duplicate, so the caller still owns and closes fd. A negative fd clears the earlier
// choice, and the export then goes to outputURL_.
void MVAssetExportSession::setOutputDescriptor(int fd) {
    if (outputFd_ >= 0)
        ::close(outputFd_);
    outputFd_ = fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

std::optional<Error> MVAssetExportSession::error() const {
    std::lock_guard lock(errorLock_);
    return error_;
}

// Just raises a flag: the worker looks at it before starting, and the transcoder is given it to
// watch during the run.
void MVAssetExportSession::cancelExport() {
    cancel_.store(true);
}

MVTranscodeSettings MVAssetExportSession::settings() const {
    MVTranscodeSettings s;
    s.passthrough = preset_.passthrough;
    s.maximumSize = {double(preset_.maximumWidth), double(preset_.maximumHeight)};
    s.videoBitRate = preset_.videoBitRate;
    s.audioBitRate = preset_.audioBitRate;
    s.timeRange = timeRange_;
    s.faststart = faststart_;
    s.rotationDegrees = rotation_;
    // Metadata set on the session replaces the asset's items rather than adding to them, and the
    // filter then applies to whichever list was chosen.
    s.metadata = metadata_ ? *metadata_ : asset_->metadata();
    if (filter_)
        s.metadata = filter_->filteredItems(s.metadata);
    return s;
}

Status MVAssetExportSession::run() {
    if (outputFileType_ != MVFileTypeReelvaleMovie)
        return mediaError(kMVErrorUnreadable, "the output file type is not supported");
    if (!determineCompatibilityOfExportPreset(preset_.name, *asset_, outputFileType_))
        return mediaError(kMVErrorUnreadable, "the preset cannot export this asset");
    // A descriptor set by the caller wins over the URL. It is written as it is, without the
    // truncation the URL path gets.
    int fd = outputFd_;
    bool opened = false;
    if (fd < 0) {
        if (outputURL_.empty())
            return mediaError(kMVErrorUnreadable, "no output");
        // O_NOFOLLOW makes the open fail if the last path component is a symbolic link, so a
        // link's target is not truncated.
        fd = ::open(outputURL_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return Error::posix(errno, "opening the output");
        opened = true;
    }
    MVTranscoder transcoder(asset_, settings());
    Status result = transcoder.run(fd, cancel_, [this](double f) { progress_.store(float(f)); });
    // Closes just what was opened here; outputFd_ belongs to the session and is closed by its
    // destructor.
    if (opened)
        ::close(fd);
    return result;
}

void MVAssetExportSession::finish(Status result, const std::function<void()>& handler) {
    if (result.ok()) {
        // Set before the status, so whoever sees Completed also reads full progress, whatever the
        // transcoder last reported.
        progress_.store(1);
        status_.store(MVAssetExportSessionStatusCompleted);
    } else {
        {
            // The error is stored before the status changes, so a thread that sees Failed or
            // Cancelled finds it in place.
            std::lock_guard lock(errorLock_);
            error_ = result.error();
        }
        // Once a cancel was requested, any failure counts as Cancelled, even one with another
        // code. An export that succeeded anyway stays Completed.
        bool cancelled = result.error().code() == kMVErrorCancelled || cancel_.load();
        status_.store(cancelled ? MVAssetExportSessionStatusCancelled
                                : MVAssetExportSessionStatusFailed);
    }
    // Runs on the worker thread, after the status is final and with no lock held, so it may call
    // error().
    if (handler)
        handler();
}

void MVAssetExportSession::exportAsynchronouslyWithCompletionHandler(
    std::function<void()> handler) {
    // A session exports once. The exchange lets a single caller through even when two race; a
    // later call returns without its handler being run.
    if (started_.exchange(true))
        return;
    status_.store(MVAssetExportSessionStatusWaiting);
    // The worker keeps the session alive until its handler has run.
    std::thread([self = shared_from_this(), handler = std::move(handler)] {
        // A cancel that came before the worker started ends here, before the output is opened or
        // truncated.
        if (self->cancel_.load()) {
            self->finish(mediaError(kMVErrorCancelled, "the export was cancelled"), handler);
            return;
        }
        self->status_.store(MVAssetExportSessionStatusExporting);
        self->finish(self->run(), handler);
    }).detach();
}

} // namespace platform::media
