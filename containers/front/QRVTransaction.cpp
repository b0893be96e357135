/*
 * Ties a service transaction to a piece of queued work.
 */
#include "containers/front/QRVTransaction.h"

#include "platform/tube/Transaction.h"

namespace crated {

void QRVDispatchAsyncInTransaction(const std::shared_ptr<platform::dispatch::Queue>& queue,
                                   platform::dispatch::Work work) {
    // Begun before queuing, so no gap is left uncovered; the block ends it after the work returns.
    auto transaction = platform::tube::Transaction::begin("QRVDispatchAsyncInTransaction");
    queue->async([transaction, work = std::move(work)]() mutable {
        work();
        transaction->end();
    });
}

} // namespace crated
