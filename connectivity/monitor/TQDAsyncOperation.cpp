/*
 * Drives the attempts of an asynchronous operation: doWork() starts one, the subclass reports a
 * failure through the completion, and attemptEnded() sleeps and starts the next or gives up. Both
 * check first for cancellation, the operation's own or its parent's, and then finish at once so
 * that nobody waiting is left blocked.
 */
#include "connectivity/monitor/TQDAsyncOperation.h"

#include "connectivity/monitor/TQDMonitorLog.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ThreadPool.h"

#include <chrono>

namespace connectivity {

bool TQDAsyncOperation::cancelled() const {
    if (isCancelled())
        return true;
    auto parent = parent_.lock();
    return parent && parent->isCancelled();
}

void TQDAsyncOperation::doWork() {
    if (cancelled()) {
        finish();
        return;
    }
    std::weak_ptr<TQDAsyncOperation> weak =
        std::static_pointer_cast<TQDAsyncOperation>(shared_from_this());
    // Weak, so a completion that is kept for long does not keep the operation alive.
    doWorkWithCompletionHandler([weak](const std::optional<platform::Error>& error, const std::string& failure) {
        if (auto self = weak.lock())
            self->attemptEnded(error, failure);
    });
}

void TQDAsyncOperation::attemptEnded(const std::optional<platform::Error>& error, const std::string& failure) {
    if (cancelled()) {
        finish();
        return;
    }
    if (!error)
        return;
    monitorLog().error("%{public}@ due to %{public}@", failure, *error);
    if (retryCount_.load() < kMaxRetries) {
        // The count runs 1, 2, 3, 4, so the sleeps add up to 10 seconds before the last attempt.
        const uint32_t attempt = ++retryCount_;
        {
            // The pool may start other work while this thread sleeps.
            platform::dispatch::ThreadPool::BlockingWait blocking;
            platform::Clock::sleepFor(std::chrono::seconds(attempt));
        }
        doWork();
        return;
    }
    monitorLog().error("error %{public}@. Already retried max times", *error);
    // Set before finish(), because whoever waits for the operation reads failed() as soon as it
    // wakes.
    markFailed();
    finish();
}

} // namespace connectivity
