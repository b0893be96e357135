/*
 * Wraps each block in a QueueFrame for this queue and submits it to the shared ThreadPool, through
 * submitAwaited() when a caller waits for it.
 */
#include "platform/dispatch/GlobalQueue.h"

#include "platform/dispatch/QueueFrame.h"
#include "platform/dispatch/ThreadPool.h"

namespace platform::dispatch {

GlobalQueue::GlobalQueue(std::string label, QoS qos)
    : Queue(std::move(label), Kind::Global, nullptr, qos) {}

void GlobalQueue::enqueue(Work work, bool) {
    ThreadPool::shared().submit(framed(std::move(work)));
}

void GlobalQueue::enqueueAwaited(Work work, bool) {
    ThreadPool::shared().submitAwaited(framed(std::move(work)));
}

// Global queues are never destroyed, so `this` outlives the block.
Work GlobalQueue::framed(Work work) {
    return [this, work = std::move(work)]() mutable {
        // Built inside the block, so the frame is set up on the thread that runs it.
        detail::QueueFrame frame(this);
        work();
    };
}

} // namespace platform::dispatch
