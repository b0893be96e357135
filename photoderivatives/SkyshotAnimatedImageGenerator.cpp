/*
 * Converts a video to an animated GIF in the background and reports through a progress object and
 * a reply. The caller gets the progress at once, while the job waits its turn on a shared serial
 * queue. A shared atomic flag carries a cancel from the progress to the converter's progress
 * callback, and afterwards selects the error code.
 */
#include "photoderivatives/SkyshotAnimatedImageGenerator.h"

#include "photoderivatives/SkyshotLog.h"
#include "photoderivatives/SkyshotServicesError.h"
#include "platform/media/QIAnimatedImageWriter.h"

#include <atomic>
#include <unistd.h>

namespace stillforge {

namespace media = platform::media;

namespace {

// Both files opened (never through a link) and converted; false when either cannot be.
bool convert(const SkyshotAllowedRoots& roots, const std::string& inputURL,
             const std::string& destinationURL, const media::QIAnimatedImageProgress& progress) {
    auto input = roots.openInput(inputURL);
    // Opened only after the input, because opening for writing creates or empties the file; an
    // unusable input leaves it untouched.
    auto destination = input ? roots.openDestination(destinationURL) : std::nullopt;
    int fd = destination ? destination->openForWriting() : -1;
    if (fd < 0)
        return false;
    bool succeeded = false;
    // The handler writes to a local that is read right after the call, so it has to run before the
    // call returns.
    media::QICreateGIFFromVideoDescriptor(input->fd, fd, progress,
                                          [&succeeded](bool success) { succeeded = success; });
    ::close(fd);
    return succeeded;
}

} // namespace

std::shared_ptr<platform::dispatch::Queue> SkyshotAnimatedImageGenerator::gifGenerationQueue() {
    // The pointer is not deleted, so no static destructor takes the queue away at exit while a job
    // may still use it.
    static const auto* queue = new std::shared_ptr<platform::dispatch::Queue>(
        platform::dispatch::Queue::serial(kQueueLabel));
    return *queue;
}

int64_t SkyshotAnimatedImageGenerator::unitsForFraction(double fraction) {
    // 2^63 itself is no int64: the last fraction lands on the total.
    const double units = fraction * 9223372036854775808.0;
    // Written as a negation so that NaN also gives 0.
    if (!(units > 0))
        return 0;
    // This literal rounds to 2^63 as a double. A fraction of 1.0 therefore gives the total, while
    // 0.5 gives 2^62 and goes on to the cast.
    if (units >= 9223372036854775807.0)
        return kProgressUnits;
    return int64_t(units);
}

std::shared_ptr<platform::JXProgress> SkyshotAnimatedImageGenerator::generate(
    const std::string& inputURL, const std::string& destinationURL, SkyshotVideoReply reply) const {
    auto progress = platform::JXProgress::discreteProgressWithTotalUnitCount(kProgressUnits);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    progress->setCancellationHandler([inputURL, cancelled] {
        SkyshotLog::debug("Cancellation request for video to GIF conversion %@", inputURL);
        cancelled->store(true);
    });
    // Weak, so a queued or running job does not keep alive a progress that its caller has dropped.
    std::weak_ptr<platform::JXProgress> weak = progress;
    auto onProgress = [weak, cancelled](double fraction, bool& stop) {
        // A cancel made while the job is still queued also takes effect here, at the first
        // callback.
        if (cancelled->load()) {
            stop = true;
            return;
        }
        if (auto p = weak.lock()) {
            const int64_t units = unitsForFraction(fraction);
            // The count moves forward only, even if a fraction comes in lower than the one before.
            if (units > p->completedUnitCount())
                p->setCompletedUnitCount(units);
        }
    };
    gifGenerationQueue()->async(
        [roots = roots_, inputURL, destinationURL, onProgress, cancelled, reply] {
            SkyshotLog::debug("Generating GIF for video at %@ to %@", inputURL, destinationURL);
            const bool converted = convert(*roots, inputURL, destinationURL, onProgress);
            SkyshotLog::debug("Finished GIF for video at %@: %d", inputURL, int(converted));
            // A conversion that succeeds despite a late cancel is still answered with its URL.
            if (converted)
                return reply(destinationURL, std::nullopt);
            reply(std::nullopt, SkyshotServicesError::make(
                                    cancelled->load() ? SkyshotServicesErrorAnimatedImageCancelled
                                                      : SkyshotServicesErrorAnimatedImageFailed));
        });
    return progress;
}

} // namespace stillforge
