#include "consent/sync/PRVDSyncRetry.h"

#include "consent/PRVLog.h"

#include <algorithm>
#include <chrono>

namespace grantd {

PRVDSyncRetry::Outcome
PRVDSyncRetry::schedule(const std::shared_ptr<platform::dispatch::Queue>& queue,
                        std::function<void(uint64_t)> run) {
    const uint64_t previous = count_;
    count_ = previous + 1;
    cancel();
    auto body = [run = std::move(run), previous] { run(previous); };
    block_ = factory_ ? factory_(std::move(body)) : Block::create(std::move(body));
    PRVSyncLog().info("_retrySyncSession(%p): current count: %llu, retryCount: %llu", block_.get(),
                      previous, count_);
    if (!block_) {
        PRVSyncLog().error("Failed to allocte the retry-block.");
        return Outcome::NoBlock;
    }
    if (previous < maxCount_) {
        PRVSyncLog().info("Will retry sync in %llu seconds with retry-block: %llu (%p)",
                          intervalSecs_, previous, block_.get());
        // Saturates rather than overflows for an interval of many years.
        const uint64_t cap = uint64_t(std::chrono::nanoseconds::max().count() / 1000000000);
        queue->after(std::chrono::seconds(std::min(intervalSecs_, cap)), block_);
        scheduled_ = true;
        return Outcome::Scheduled;
    }
    PRVSyncLog().error("Reached maximum retry count (%llu); %llu retry syncs failed; saving state "
                       "to disk.",
                       maxCount_, previous);
    return Outcome::LimitReached;
}

void PRVDSyncRetry::cancel() {
    if (!block_)
        return;
    PRVSyncLog().info("Cancelling retry-block %p", block_.get());
    block_->cancel();
    block_.reset();
    scheduled_ = false;
}

void PRVDSyncRetry::reset() {
    cancel();
    count_ = 0;
    PRVSyncLog().info("_retrySyncReset: retryCount: %llu", count_);
}

} // namespace grantd
