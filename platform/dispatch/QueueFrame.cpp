/*
 * Keeps, for each thread, a linked stack of the queues whose blocks it is running, and answers
 * whether a queue is on it. The destructor puts back the parent saved at construction, so frames
 * must be destroyed in reverse order, on the thread that made them.
 */
#include "platform/dispatch/QueueFrame.h"

namespace platform::dispatch::detail {

namespace {
thread_local const QueueFrame* tTop = nullptr;
}

QueueFrame::QueueFrame(Queue* queue, bool barrier, const QueueFrame* syncCaller)
    : queue_(queue), barrier_(barrier), parent_(tTop), syncCaller_(syncCaller) {
    tTop = this;
}

QueueFrame::~QueueFrame() {
    tTop = parent_;
}

const QueueFrame* QueueFrame::top() {
    return tTop;
}

bool QueueFrame::holds(const Queue* queue) {
    return search(tTop, queue, false);
}

bool QueueFrame::holdsAsBarrier(const Queue* queue) {
    return search(tTop, queue, true);
}

bool QueueFrame::search(const QueueFrame* frame, const Queue* queue, bool barrierOnly) {
    // The sync caller's frames are stable: that thread is blocked until our block returns.
    for (; frame; frame = frame->parent_) {
        // A non-barrier frame does not end a barrier search: an outer frame of the same queue may
        // still match.
        if (frame->queue_ == queue && (frame->barrier_ || !barrierOnly))
            return true;
        if (frame->syncCaller_ && search(frame->syncCaller_, queue, barrierOnly))
            return true;
    }
    return false;
}

} // namespace platform::dispatch::detail
