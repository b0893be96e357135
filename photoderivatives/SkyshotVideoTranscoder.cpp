/*
 * Opens a video, sets up an export session for it and starts the export, which answers later
 * through the reply. The path runs from transcode to startWithAdjustments, which picks a
 * passthrough or a preset session, and on to prepareAndStartExportSession, where both kinds get
 * their metadata, output and progress. Up to the start, errors are returned upward and transcode
 * sends them; after it, the completion handler owns the reply. This split is what keeps a request
 * to one answer.
 */
#include "photoderivatives/SkyshotVideoTranscoder.h"

#include "photoderivatives/ExportSessionProgressMonitor.h"
#include "photoderivatives/SkyshotLog.h"
#include "photoderivatives/SkyshotServicesError.h"
#include "platform/media/MVMetadataItemFilter.h"
#include "platform/media/QIVideoAVObjectBuilder.h"
#include "platform/media/QIVideoAdjustments.h"
#include "platform/media/QIVideoMetadata.h"

#include <algorithm>
#include <unistd.h>

namespace stillforge {

namespace media = platform::media;
using platform::Error;

namespace {

bool isSharingPreset(const std::string& preset) {
    return preset == media::MVAssetExportPresetSnapriver ||
           preset == media::MVAssetExportPresetSnapriverVQ;
}

std::string describe(const media::MVAsset& asset) {
    return "<MVAsset " + std::to_string(asset.duration().seconds()) + " s, " +
           std::to_string(asset.tracks().size()) + " tracks>";
}

} // namespace

std::shared_ptr<platform::JXProgress> SkyshotVideoTranscoder::transcode(
    const std::string& inputURL, const platform::Dictionary& adjustments,
    const std::string& destinationURL, const SkyshotRequestOptions& options,
    SkyshotVideoReply reply) const {
    const std::string preset = options.string(SkyshotServicesOptionExportPresetKey);
    const std::string fileType = options.string(SkyshotServicesOptionOutputFileTypeKey);
    // The single unit is later taken by the export's own progress, so this object can be made
    // before a session exists.
    auto progress = platform::JXProgress::discreteProgressWithTotalUnitCount(1);
    progress->setCancellationHandler(
        [inputURL] { SkyshotLog::debug("Cancellation request for video %@", inputURL); });
    SkyshotLog::notice("Transcoding video at %@ to %@ with adjustment %@ preset %@ outputType %@",
                       inputURL, destinationURL, platform::Value(adjustments), preset, fileType);
    auto input = roots_->openInput(inputURL);
    auto asset = input ? media::MVAsset::assetWithDescriptor(input->fd) : nullptr;
    if (!asset) {
        reply(std::nullopt, SkyshotServicesError::inputMissing());
        return progress;
    }
    // An error here means that the reply has not been moved away and can still be called. Without
    // one it belongs to the export and must not be touched.
    if (auto error =
            startWithAdjustments(asset, adjustments, destinationURL, options, progress, reply))
        reply(std::nullopt, std::move(error));
    return progress;
}

std::optional<Error> SkyshotVideoTranscoder::startWithAdjustments(
    const std::shared_ptr<media::MVAsset>& asset, const platform::Dictionary& adjustments,
    const std::string& destinationURL, const SkyshotRequestOptions& options,
    const std::shared_ptr<platform::JXProgress>& parent, SkyshotVideoReply& reply) const {
    std::shared_ptr<const media::QIVideoAdjustments> adjusted;
    // Empty adjustments mean none and leave the pointer null. Adjustments that cannot be parsed
    // stop the request, since going on would export the video without the client's edits.
    if (!adjustments.empty()) {
        adjusted = media::QIVideoAdjustments::initWithPropertyListDictionary(adjustments);
        if (!adjusted)
            return SkyshotServicesError::make(SkyshotServicesErrorInputUnreadable,
                                              "Invalid video adjustments");
    }
    // Passthrough is settled first: it uses a fixed preset and file type, and leaves the client's
    // preset, file type and adjustments out of the session.
    if (options.boolean(SkyshotServicesOptionIsPassthroughConversionKey)) {
        auto session = media::MVAssetExportSession::exportSessionWithAsset(
            asset, media::MVAssetExportPresetPassthrough);
        session->setOutputFileType(media::MVFileTypeReelvaleMovie);
        return prepareAndStartExportSession(session, *asset, destinationURL, options, parent,
                                            reply);
    }
    const std::string preset = options.string(SkyshotServicesOptionExportPresetKey);
    const std::string fileType = options.string(SkyshotServicesOptionOutputFileTypeKey);
    auto built = media::QIVideoAVObjectBuilder(asset, adjusted).exportSessionWithPreset(preset);
    if (!built.ok())
        return SkyshotServicesError::make(SkyshotServicesErrorExportFailed);
    auto session = *built;
    SkyshotLog::debug("Determing compatibility of preset %@ for MVAsset %@", preset,
                      describe(*asset));
    auto types = session->supportedFileTypes();
    // Both tests must pass. A file type the session does not list gives error 5 even when the
    // preset itself suits the asset.
    if (!media::MVAssetExportSession::determineCompatibilityOfExportPreset(preset, *asset,
                                                                           fileType) ||
        std::find(types.begin(), types.end(), fileType) == types.end())
        return SkyshotServicesError::make(SkyshotServicesErrorPresetIncompatible);
    session->setOutputFileType(fileType);
    session->setShouldOptimizeForNetworkUse(true);
    if (isSharingPreset(preset))
        session->setMetadataItemFilter(media::MVMetadataItemFilter::metadataItemFilterForSharing());
    // The builder's range is the client's trim; without one, the whole asset.
    if (!adjusted || !adjusted->hasTrim())
        session->setTimeRange({0, asset->duration().seconds()});
    return prepareAndStartExportSession(session, *asset, destinationURL, options, parent, reply);
}

std::optional<Error> SkyshotVideoTranscoder::prepareAndStartExportSession(
    const std::shared_ptr<media::MVAssetExportSession>& session, const media::MVAsset& inputAsset,
    const std::string& destinationURL, const SkyshotRequestOptions& options,
    const std::shared_ptr<platform::JXProgress>& parent, SkyshotVideoReply& reply) const {
    applyCommonMetadataFromInputAsset(inputAsset, options, *session);
    auto destination = roots_->openDestination(destinationURL);
    // Here -1 stands for a destination that was not opened, so one test covers that and a failed
    // open.
    int fd = destination ? destination->openForWriting() : -1;
    if (fd < 0)
        return SkyshotServicesError::make(SkyshotServicesErrorExportFailed);
    session->setOutputURL(destinationURL);
    session->setOutputDescriptor(fd);
    ::close(fd);
    auto monitor = ExportSessionProgressMonitor::initWithExportSession(session, kUpdateInterval);
    parent->addChild(monitor->progress(), 1);
    // The handler is given to the session itself, so a strong pointer in it could keep the session
    // alive through its own handler. If the session is gone when it runs, the client still gets an
    // error.
    std::weak_ptr<media::MVAssetExportSession> weak = session;
    // Steps that can return an error belong above this one: once the reply is moved in here, the
    // caller has none left to report with.
    session->exportAsynchronouslyWithCompletionHandler([weak, reply = std::move(reply)] {
        auto finished = weak.lock();
        if (!finished)
            return reply(std::nullopt,
                         SkyshotServicesError::make(SkyshotServicesErrorExportFailed));
        reply(finished->outputURL(), errorForFinishedExport(finished->status(), finished->error()));
    });
    return std::nullopt;
}

std::optional<Error>
SkyshotVideoTranscoder::errorForFinishedExport(media::MVAssetExportSessionStatus status,
                                               const std::optional<Error>& sessionError) {
    // Only a completed export gives no error. A cancelled one has its own code, 7, which a client
    // can tell from a failure, 6; a failed status also carries the session's error when there is
    // one.
    switch (status) {
    case media::MVAssetExportSessionStatusCompleted:
        return std::nullopt;
    case media::MVAssetExportSessionStatusCancelled:
        return SkyshotServicesError::make(SkyshotServicesErrorExportCancelled);
    case media::MVAssetExportSessionStatusFailed:
        return sessionError ? SkyshotServicesError::withUnderlying(SkyshotServicesErrorExportFailed,
                                                                   *sessionError)
                            : SkyshotServicesError::make(SkyshotServicesErrorExportFailed);
    default:
        // An export that never got to an end is no success.
        return SkyshotServicesError::make(SkyshotServicesErrorExportFailed);
    }
}

void SkyshotVideoTranscoder::applyCommonMetadataFromInputAsset(
    const media::MVAsset& asset, const SkyshotRequestOptions& options,
    media::MVAssetExportSession& session) {
    // Stays unset until an option of the mapping is found, so a request without any leaves the
    // session's metadata alone. After that each round works on the list of the one before.
    std::optional<std::vector<media::MVMetadataItem>> items;
    for (const auto& [key, type] : SkyshotRequestOptions::signatureOptionToTypeMapping()) {
        const platform::Value* value = options.valueAt(key);
        if (!value)
            continue;
        Error error;
        // Old items of the type go before new ones are added, so a value replaces and does not
        // pile up. Five items with one of the type become four, then five again if one is made; an
        // empty string stops at four.
        auto kept = media::QIVideoMetadata::arrayByRemovingMetadataItemOfType(
            type, items ? *items : asset.metadata(), &error);
        // When the removal fails the list is kept as it was, or begun from the asset's metadata,
        // so there is a list to insert into below.
        if (kept)
            items = std::move(*kept);
        else if (!items)
            items = asset.metadata();
        if (value->isString() && value->asString().empty())
            continue;
        auto made = media::QIVideoMetadata::metadataItemsWithMetadataType(type, *value, &error);
        if (!made) {
            // The removal above stands even when no new item can be made.
            SkyshotLog::debug("Unable to create metadata item for key %@: %@", key, error);
            continue;
        }
        items->insert(items->end(), made->begin(), made->end());
    }
    if (items)
        session.setMetadata(std::move(*items));
}

} // namespace stillforge
