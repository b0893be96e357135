/*
 * Binds the service's requests to the classes that do the work and runs single-pass exports
 * itself. Status, termination, resizing and poster frames are answered inside their handlers; the
 * transcodes and GIFs return a progress and reply when they end. A single-pass export is built
 * from opened files, recorded under its identifier, and started; its output handler removes the
 * record and replies. The record table is shared between request and export callbacks, so it is
 * touched only under the mutex.
 */
#include "photoderivatives/SkyshotDerivativeGenerator.h"

#include "photoderivatives/SkyshotAnimatedImageGenerator.h"
#include "photoderivatives/SkyshotDerivativeGeneratorProtocol.h"
#include "photoderivatives/SkyshotImageResizer.h"
#include "photoderivatives/SkyshotLog.h"
#include "photoderivatives/SkyshotPosterFrameGenerator.h"
#include "photoderivatives/SkyshotServicesError.h"
#include "photoderivatives/SkyshotVideoTranscoder.h"
#include "platform/media/QIVideoMetadata.h"
#include "platform/tube/ProgressRows.h"
#include "platform/tube/Row.h"

#include <cstdio>
#include <unistd.h>

namespace stillforge {

namespace tube = platform::tube;
namespace media = platform::media;
using P = SkyshotDerivativeGeneratorProtocol;
using platform::Error;
using StatusReply = tube::OnceReply<int32_t>;
using URLReply = tube::OnceReply<std::optional<std::string>, tube::MaybeError>;

namespace {

// A reply that can be copied into the platform's handlers; it still answers once.
SkyshotVideoReply shared(URLReply reply) {
    // Copies of the returned lambda share one URLReply, so answering once holds across all of
    // them, and the reply lives until the last copy is gone.
    auto once = std::make_shared<URLReply>(std::move(reply));
    return [once](std::optional<std::string> url, std::optional<Error> error) {
        (*once)(std::move(url), std::move(error));
    };
}

} // namespace

SkyshotDerivativeGenerator::SkyshotDerivativeGenerator(
    std::shared_ptr<const SkyshotAllowedRoots> roots)
    : roots_(std::move(roots)) {
    SkyshotLog::debug("Started SkyshotDerivativeGenerator");
}

size_t SkyshotDerivativeGenerator::singlePassExportItemsInProgressCount() const {
    // The count is a snapshot and may be out of date once the lock is released.
    std::lock_guard<std::mutex> lock(lock_);
    return singlePassExportItemsInProgress_.size();
}

// The generator lives as long as its connection's rows hold it.
tube::Service SkyshotDerivativeGenerator::makeService() {
    // The generator must already be owned by a shared_ptr here, or shared_from_this throws.
    auto self = shared_from_this();
    const tube::RunOn here = tube::RunOn::connection();
    return tube::service<P>(
        tube::row<P::Status>(kSkyshotClientEntitlement, here,
                             [](const tube::Caller&, StatusReply reply) { reply(1); }),
        tube::row<P::Terminate>(kSkyshotClientEntitlement, here,
                                [](const tube::Caller&, StatusReply reply) {
                                    // The reply is written before the process goes; work in
                                    // flight on other connections is lost.
                                    reply(1);
                                    // _exit skips stdio flushing, atexit handlers and static
                                    // destructors, so buffered output has to be written out first.
                                    std::fflush(nullptr);
                                    ::_exit(0);
                                }),
        tube::row<P::ResizeImage>(
            kSkyshotClientEntitlement, here,
            [self](const tube::Caller&, std::string input, std::string destination,
                   platform::Dictionary options, URLReply reply) {
                auto error =
                    SkyshotImageResizer(*self->roots_)
                        .resize(input, destination, SkyshotRequestOptions(std::move(options)));
                reply(destination, error);
            }),
        tube::row<P::GeneratePosterFrame>(
            kSkyshotClientEntitlement, here,
            [self](const tube::Caller&, std::string input, int64_t maximumPixelCount,
                   std::string destination, URLReply reply) {
                auto error = SkyshotPosterFrameGenerator(*self->roots_)
                                 .generate(input, maximumPixelCount, destination);
                // The reply carries either an error or the destination, not both.
                if (error)
                    return reply(std::nullopt, std::move(error));
                reply(destination, std::nullopt);
            }),
        tube::progressRow<P::TranscodeVideo>(
            kSkyshotClientEntitlement, here,
            [self](const tube::Caller&, std::string input, platform::Dictionary adjustments,
                   std::string destination, platform::Dictionary options, URLReply reply) {
                return self->transcode(input, adjustments, destination,
                                       SkyshotRequestOptions(std::move(options)),
                                       shared(std::move(reply)));
            }),
        tube::progressRow<P::SinglePassTranscodeVideo>(
            kSkyshotClientEntitlement, here,
            [self](const tube::Caller&, std::string input, std::string destination,
                   platform::Dictionary options, URLReply reply) {
                return self->singlePassTranscode(input, destination,
                                                 SkyshotRequestOptions(std::move(options)),
                                                 shared(std::move(reply)));
            }),
        tube::progressRow<P::GenerateGIF>(kSkyshotClientEntitlement, here,
                                          [self](const tube::Caller&, std::string input,
                                                 std::string destination, URLReply reply) {
                                              return SkyshotAnimatedImageGenerator(self->roots_)
                                                  .generate(input, destination,
                                                            shared(std::move(reply)));
                                          }),
        tube::progressUpdateRow(), tube::progressCancelRow());
}

std::vector<media::MVMetadataItem>
SkyshotDerivativeGenerator::additionalMetadataFromOptions(const SkyshotRequestOptions& options) {
    std::vector<media::MVMetadataItem> items;
    // Walks the known signature keys rather than the request's own, so unknown options are
    // ignored. A key that is absent is passed over, and a value that cannot be converted is logged
    // without failing the export. One option may add several items.
    for (const auto& [key, type] : SkyshotRequestOptions::signatureOptionToTypeMapping()) {
        const platform::Value* value = options.valueAt(key);
        if (!value)
            continue;
        Error error;
        auto made = media::QIVideoMetadata::metadataItemsWithMetadataType(type, *value, &error);
        if (made)
            items.insert(items.end(), made->begin(), made->end());
        else
            SkyshotLog::debug("Unable to create metadata item for key %@: %@", key, error);
    }
    return items;
}

platform::Result<std::shared_ptr<media::QIVideoExport>>
SkyshotDerivativeGenerator::makeSinglePassItem(const std::string& inputURL,
                                               const std::string& destinationURL,
                                               uint64_t targetFileSize) const {
    // The input comes first because openForWriting creates or empties the destination; a request
    // with an unreadable input must not cost the caller an existing file.
    auto input = roots_->openInput(inputURL);
    if (!input)
        return media::videoExportError(media::kQIVideoExportErrorUnreadable,
                                       "Input file does not exist");
    auto destination = roots_->openDestination(destinationURL);
    int fd = destination ? destination->openForWriting() : -1;
    if (fd < 0)
        return SkyshotServicesError::make(SkyshotServicesErrorExportFailed);
    // Both descriptors are closed by the time this method returns, the input's by its destructor.
    // The item therefore has to take what it needs from them during this call, not keep the bare
    // numbers. Its result may itself be an error, which is passed on as it is.
    auto item = media::QIVideoExport::singlePassExportItem(input->fd, fd, targetFileSize);
    ::close(fd);
    return item;
}

std::shared_ptr<platform::JXProgress> SkyshotDerivativeGenerator::transcode(
    const std::string& inputURL, const platform::Dictionary& adjustments,
    const std::string& destinationURL, const SkyshotRequestOptions& options,
    SkyshotVideoReply reply) {
    // The transcoder is a temporary, so whatever has to last until the export ends must be held
    // elsewhere. It is given the reply that slots_ returns, not the caller's own.
    return SkyshotVideoTranscoder(roots_).transcode(inputURL, adjustments, destinationURL, options,
                                                    slots_->take(std::move(reply)));
}

std::shared_ptr<platform::JXProgress> SkyshotDerivativeGenerator::generateGIF(
    const std::string& inputURL, const std::string& destinationURL, SkyshotVideoReply reply) {
    return SkyshotAnimatedImageGenerator(roots_).generate(inputURL, destinationURL,
                                                          slots_->take(std::move(reply)));
}

std::shared_ptr<platform::JXProgress> SkyshotDerivativeGenerator::singlePassTranscode(
    const std::string& inputURL, const std::string& destinationURL,
    const SkyshotRequestOptions& options, SkyshotVideoReply reply) {
    // Replaced before anything can fail, so that every exit below answers through the reply slots_
    // returned.
    reply = slots_->take(std::move(reply));
    auto made = makeSinglePassItem(inputURL, destinationURL,
                                   options.unsignedInteger(SkyshotServicesOptionTargetFileSizeKey));
    if (!made.ok()) {
        SkyshotLog::error("Unable to create single pass video export item: %{public}@",
                          made.error());
        // A failure to build the item is told through the reply; the null progress says there is
        // nothing to follow or cancel.
        reply(std::nullopt, made.error());
        return nullptr;
    }
    auto item = *made;
    auto metadata = additionalMetadataFromOptions(options);
    if (!metadata.empty())
        item->setAdditionalMetadata(std::move(metadata));
    // The handlers below capture this string instead of the item. A handler that held the item,
    // while the item held its progress, would form a cycle and keep both alive.
    const std::string identifier = item->identifier();
    // The handler already installed is saved and called from the new one. Setting a handler that
    // only logged would lose whatever the item does on a cancel.
    auto before = item->progress()->cancellationHandler();
    item->progress()->setCancellationHandler([identifier, before] {
        SkyshotLog::error("Single pass video export item %{public}@ cancelled", identifier);
        if (before)
            before();
    });
    // Stored before it starts, so that an end reported at once finds it to remove.
    {
        // The lock ends with this block, before the start. The output handler calls forgetItem,
        // which takes the same non-recursive mutex, and an end reported on this thread would
        // otherwise deadlock.
        std::lock_guard<std::mutex> lock(lock_);
        // This entry also keeps the item alive after the method returns, until forgetItem erases
        // it.
        singlePassExportItemsInProgress_[identifier] = item;
    }
    // The handler gets a copy of the reply, because the original is still needed below if the
    // start fails.
    auto started = item->startWithOutputHandler(outputHandler(identifier, destinationURL, reply));
    SkyshotLog::notice("Single pass video export item %{public}@ exporting %@ to %@ didStart: %d",
                       identifier, inputURL, destinationURL, int(started.ok()));
    // From here on the output handler owes the reply, so none is made on this path.
    if (started.ok())
        return item->progress();
    // A refused start is cleaned up here instead of relying on the output handler, so the table
    // does not keep an item that is not running.
    forgetItem(identifier);
    SkyshotLog::error("Unable to start single pass video export item %{public}@: %{public}@",
                      identifier, started.error());
    reply(std::nullopt, started.error());
    return nullptr;
}

media::QIVideoExport::OutputHandler SkyshotDerivativeGenerator::outputHandler(
    const std::string& identifier, const std::string& destinationURL, SkyshotVideoReply reply) {
    // Weak, because the generator's table holds the item and the item may hold this handler; a
    // strong pointer would close the loop. If the generator is already gone, there is no table
    // left to tidy, but the client is still answered.
    std::weak_ptr<SkyshotDerivativeGenerator> weak = weak_from_this();
    return [weak, identifier, destinationURL, reply](media::QIVideoExportStatus status,
                                                     media::QIByteRange,
                                                     const std::optional<Error>& failure) {
        // An unknown status is logged and otherwise ignored: the item stays in the table and the
        // reply stays open for a later final status.
        if (status == media::QIVideoExportStatusUnknown) {
            SkyshotLog::error("Ignoring single pass video export item %{public}@ unexpected "
                              "status %lu",
                              identifier, (unsigned long)status);
            return;
        }
        // Any other status that is not an end returns quietly, so output reported along the way
        // does not use up the reply.
        if (status != media::QIVideoExportStatusFinished &&
            status != media::QIVideoExportStatusFailed)
            return;
        // Erased before the reply, so that a client reacting to the answer no longer finds this
        // item counted as in progress.
        if (auto self = weak.lock())
            self->forgetItem(identifier);
        if (status == media::QIVideoExportStatusFinished)
            return reply(destinationURL, std::nullopt);
        Error error = errorForFailedItem(failure);
        SkyshotLog::error("Single pass video export item %{public}@ failed with error %{public}@",
                          identifier, error);
        reply(std::nullopt, std::move(error));
    };
}

// Maps the export's own error to one of the two service codes, cancelled or failed, and keeps the
// original as the underlying error so that the detail reaches the client.
Error SkyshotDerivativeGenerator::errorForFailedItem(const std::optional<Error>& failure) {
    // A failure reported without an error gets a cause with code 0 in the export domain, so there
    // is an underlying error in either case.
    const Error cause = failure.value_or(Error(media::kQIVideoExportErrorDomain, 0));
    const auto code = cause.code() == media::kQIVideoExportErrorCancelled
                          ? SkyshotServicesErrorExportCancelled
                          : SkyshotServicesErrorExportFailed;
    return SkyshotServicesError::withUnderlying(code, cause);
}

void SkyshotDerivativeGenerator::forgetItem(const std::string& identifier) {
    std::lock_guard<std::mutex> lock(lock_);
    // Erasing an identifier that is no longer there does nothing, so a failed start and an output
    // handler may both call this for the same item.
    singlePassExportItemsInProgress_.erase(identifier);
}

} // namespace stillforge
