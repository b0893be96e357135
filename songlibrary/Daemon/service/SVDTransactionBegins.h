#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Work.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace songvaultd {

// Begin requests, one at a time and in the order they came. A begin may wait in the pool for
// the writer, and the caller's own queue must never wait so (the writer's holder may be a
// transaction that only that queue can end), so begins go to the begin-transaction queue.
// A begin that would not wait, while none is queued or under way, is run where it arrived
// instead: the same begin, without the hop.
class SVDTransactionBegins {
public:
    explicit SVDTransactionBegins(std::shared_ptr<platform::dispatch::Queue> queue);

    // Runs `begin` here when no begin is queued or under way; `begin` answers false, having
    // done nothing, when it would have to wait. False when it did not run or said so.
    bool runAtOnce(const std::function<bool()>& begin);
    // Runs `begin` on the queue, after those queued and the one under way.
    void enqueue(platform::dispatch::Work begin);

private:
    const std::shared_ptr<platform::dispatch::Queue> queue_;
    // Held by the begin under way, queued or not.
    std::mutex underWay_;
    // Queued and not yet under way.
    std::atomic<size_t> queued_{0};
};

} // namespace songvaultd
