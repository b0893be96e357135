/*
 * Keeps blocks in arrival order and passes them to the target as soon as barriers and suspension
 * allow. add(), resume() and finished() each change state under mutex_, collect what may now start
 * with takeStartableLocked(), then call start() after unlocking, because a finishing block locks
 * mutex_ again.
 */
#include "platform/dispatch/ConcurrentQueue.h"

#include "platform/dispatch/QueueFrame.h"

namespace platform::dispatch {

ConcurrentQueue::ConcurrentQueue(std::string label, std::shared_ptr<Queue> target, QoS qos,
                                 bool suspended)
    : Queue(std::move(label), Kind::Concurrent, std::move(target), qos),
      suspensions_(suspended ? 1 : 0) {}

void ConcurrentQueue::suspend() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++suspensions_;
}

void ConcurrentQueue::resume() {
    std::vector<Block> startable;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (suspensions_ == 0)
            overResume();
        --suspensions_;
        startable = takeStartableLocked();
    }
    start(std::move(startable));
}

void ConcurrentQueue::enqueue(Work work, bool barrier) {
    add(Block{std::move(work), barrier, false});
}

void ConcurrentQueue::enqueueAwaited(Work work, bool barrier) {
    add(Block{std::move(work), barrier, true});
}

void ConcurrentQueue::add(Block block) {
    std::vector<Block> startable;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        blocks_.push_back(std::move(block));
        startable = takeStartableLocked();
    }
    start(std::move(startable));
}

// The caller holds mutex_. Counts are raised here, before the blocks run, so a racing add()
// already sees them. With A, B, barrier C and D queued, A and B start; C starts when running_
// falls to 0, and D when C finishes.
std::vector<ConcurrentQueue::Block> ConcurrentQueue::takeStartableLocked() {
    std::vector<Block> startable;
    while (suspensions_ == 0 && !barrierRunning_ && !blocks_.empty()) {
        Block& next = blocks_.front();
        if (next.barrier && running_ > 0)
            break;
        // Copied because pop_front() destroys next.
        bool barrier = next.barrier;
        startable.push_back(std::move(next));
        blocks_.pop_front();
        if (barrier) {
            barrierRunning_ = true;
            break;
        }
        ++running_;
    }
    return startable;
}

void ConcurrentQueue::start(std::vector<Block> blocks) {
    // Keeps the queue alive until its blocks have finished.
    auto self = std::static_pointer_cast<ConcurrentQueue>(shared_from_this());
    for (auto& block : blocks) {
        Work run = [self, work = std::move(block.work), barrier = block.barrier]() mutable {
            {
                detail::QueueFrame frame(self.get(), barrier);
                work();
                // Frees what the block captured before finished() can let a waiting barrier start.
                work = Work();
            }
            self->finished(barrier);
        };
        // Barriers order only this queue's blocks, so the target gets a plain one.
        if (block.awaited)
            enqueueAwaitedOn(*target(), std::move(run), false);
        else
            enqueueOn(*target(), std::move(run), false);
    }
}

void ConcurrentQueue::finished(bool barrier) {
    std::vector<Block> startable;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (barrier)
            barrierRunning_ = false;
        else
            --running_;
        startable = takeStartableLocked();
    }
    start(std::move(startable));
}

} // namespace platform::dispatch
