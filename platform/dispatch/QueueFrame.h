#pragma once

namespace platform::dispatch {
class Queue;
}

namespace platform::dispatch::detail {

// One queue the calling thread is running a block of, innermost on top. A serial queue's blocks
// run inside its target's frame, so the stack shows the whole target chain. A block run for a
// sync also points at the waiting caller's frames: the caller holds its queues while it waits.
class QueueFrame {
public:
    explicit QueueFrame(Queue* queue, bool barrier = false, const QueueFrame* syncCaller = nullptr);
    ~QueueFrame();
    QueueFrame(const QueueFrame&) = delete;
    QueueFrame& operator=(const QueueFrame&) = delete;

    static const QueueFrame* top();
    Queue* queue() const { return queue_; }

    // The calling thread runs on `queue`, or a sync caller it runs for does.
    static bool holds(const Queue* queue);
    // The same, inside a barrier block of `queue`.
    static bool holdsAsBarrier(const Queue* queue);

private:
    static bool search(const QueueFrame* frame, const Queue* queue, bool barrierOnly);

    Queue* queue_;
    bool barrier_;
    const QueueFrame* parent_;
    const QueueFrame* syncCaller_;
};

} // namespace platform::dispatch::detail
