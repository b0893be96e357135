/*
 * Runs transaction begins one at a time, on the caller's thread or on a queue, using a mutex and a
 * counter.
 */
#include "songlibrary/Daemon/service/SVDTransactionBegins.h"

namespace songvaultd {

SVDTransactionBegins::SVDTransactionBegins(std::shared_ptr<platform::dispatch::Queue> queue)
    : queue_(std::move(queue)) {}

bool SVDTransactionBegins::runAtOnce(const std::function<bool()>& begin) {
    std::unique_lock<std::mutex> hold(underWay_, std::try_to_lock);
    return hold.owns_lock() && queued_.load() == 0 && begin();
}

void SVDTransactionBegins::enqueue(platform::dispatch::Work begin) {
    // Counted before the hop and uncounted only under the mutex, so runAtOnce cannot overtake it.
    ++queued_;
    queue_->async([this, begin = std::move(begin)]() mutable {
        std::lock_guard<std::mutex> hold(underWay_);
        --queued_;
        begin();
    });
}

} // namespace songvaultd
