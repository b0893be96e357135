/*
 * Provides what the queue kinds share: the factories, the calls that put work on a queue, and the
 * deadlock and wrong-queue checks. Asynchronous, barrier and delayed work ends in the virtual
 * enqueue(), with an empty Work refused beforehand. Synchronous work goes through syncImpl(),
 * which checks for deadlock, runs the work on the calling thread where it can, and otherwise
 * enqueues it and blocks until it has run. Both the checks and the inline choice ask QueueFrame
 * which queues the calling thread holds.
 */
#include "platform/dispatch/Queue.h"

#include "platform/dispatch/CancellableBlock.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/GlobalQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/QueueFrame.h"
#include "platform/dispatch/Scheduler.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/ThreadPool.h"

#include <array>
#include <condition_variable>
#include <mutex>

namespace platform::dispatch {

using detail::QueueFrame;

namespace {

// Lives on the stack of the thread blocked in syncImpl(); the enqueued block sets done and signals
// cv.
struct SyncDone {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

} // namespace

bool queueChecksEnabled() {
#if defined(VELBIN_QUEUE_CHECKS) || !defined(NDEBUG)
    return true;
#else
    return false;
#endif
}

Queue::Queue(std::string label, Kind kind, std::shared_ptr<Queue> target, QoS qos)
    : label_(std::move(label)), kind_(kind), target_(std::move(target)), qos_(qos) {}

Queue::~Queue() = default;

std::shared_ptr<Queue> Queue::serial(std::string label, std::shared_ptr<Queue> target) {
    return serial(std::move(label), QueueOptions{std::move(target)});
}

std::shared_ptr<Queue> Queue::serial(std::string label, QueueOptions options) {
    // Without a target, options.qos chooses the global queue; the overload that takes only a
    // target leaves it at QoS::Default.
    auto target = options.target ? options.target : globalQueue(options.qos);
    return std::make_shared<SerialQueue>(std::move(label), std::move(target), options.qos,
                                         options.createSuspended);
}

std::shared_ptr<Queue> Queue::concurrent(std::string label, std::shared_ptr<Queue> target) {
    return concurrent(std::move(label), QueueOptions{std::move(target)});
}

std::shared_ptr<Queue> Queue::concurrent(std::string label, QueueOptions options) {
    auto target = options.target ? options.target : globalQueue(options.qos);
    return std::make_shared<ConcurrentQueue>(std::move(label), std::move(target), options.qos,
                                             options.createSuspended);
}

std::shared_ptr<Queue> Queue::current() {
    const QueueFrame* top = QueueFrame::top();
    return top ? top->queue()->shared_from_this() : nullptr;
}

void Queue::async(Work work) {
    if (!work)
        detail::fatal("empty block put on queue '" + label_ + "'");
    enqueue(std::move(work), false);
}

void Queue::async(std::shared_ptr<CancellableBlock> block) {
    async([block = std::move(block)] { (*block)(); });
}

void Queue::asyncOrRunIfIdle(Work work) {
    if (!work)
        detail::fatal("empty block put on queue '" + label_ + "'");
    // runIfIdle() takes the work by reference and has run nothing when it returns false, so the
    // work can still be moved into the queue.
    if (!runIfIdle(work))
        enqueue(std::move(work), false);
}

void Queue::sync(Work work) {
    syncImpl(std::move(work), false);
}

void Queue::after(Clock::Duration delay, Work work) {
    if (!work)
        detail::fatal("empty block put on queue '" + label_ + "'");
    // The closure shares ownership of the queue, which therefore lives until the delay is over
    // even if its other owners let go. When fired it only enqueues the work; mutable allows the
    // work to be moved out.
    Scheduler::shared().schedule(Clock::deadline(delay),
                                 [self = shared_from_this(), work = std::move(work)]() mutable {
                                     self->async(std::move(work));
                                 });
}

void Queue::after(Clock::Duration delay, std::shared_ptr<CancellableBlock> block) {
    after(delay, [block = std::move(block)] { (*block)(); });
}

void Queue::barrierAsync(Work work) {
    if (!work)
        detail::fatal("empty block put on queue '" + label_ + "'");
    // The flag is set only for a concurrent queue; other kinds get a plain enqueue.
    enqueue(std::move(work), kind_ == Kind::Concurrent);
}

void Queue::barrierSync(Work work) {
    syncImpl(std::move(work), kind_ == Kind::Concurrent);
}

bool Queue::isCurrent() const {
    return QueueFrame::holds(this);
}

// A subclass may not call a protected member through a reference to another Queue, so these static
// helpers let it reach its target's.
void Queue::enqueueOn(Queue& queue, Work work, bool barrier) {
    queue.enqueue(std::move(work), barrier);
}

void Queue::enqueueAwaitedOn(Queue& queue, Work work, bool barrier) {
    queue.enqueueAwaited(std::move(work), barrier);
}

void Queue::overResume() const {
    detail::fatal("over-resume of queue '" + label_ + "'");
}

void Queue::syncImpl(Work work, bool barrier) {
    checkSync(barrier);
    // Nothing to wait for: a global queue, or a concurrent queue this thread already runs on.
    bool inline_ =
        kind_ == Kind::Global || (kind_ == Kind::Concurrent && !barrier && QueueFrame::holds(this));
    if (inline_) {
        QueueFrame frame(this);
        work();
        return;
    }
    // A barrier skips this shortcut, as runIfIdle() has no way to be told that the work must run
    // alone.
    if (!barrier && runIfIdle(work))
        return;
    SyncDone done;
    // Handed to the frame on the running thread so that the work counts as holding the caller's
    // queues too. If a block on A syncs onto B and that work syncs onto A, checkSync() can then
    // see the deadlock.
    const QueueFrame* caller = QueueFrame::top();
    enqueueAwaited(
        [this, &work, &done, caller, barrier] {
            {
                // This scope must close before done is set: the frame refers to the caller's
                // frame, which may be gone once the caller wakes.
                QueueFrame frame(this, barrier, caller);
                work();
            }
            std::lock_guard<std::mutex> guard(done.mutex);
            done.done = true;
            done.cv.notify_all(); // under the lock: `done` lives on the caller's stack
        },
        barrier);
    ThreadPool::BlockingWait blocking;
    std::unique_lock<std::mutex> lock(done.mutex);
    // The predicate covers work that finished before the wait began, as well as spurious wakeups.
    done.cv.wait(lock, [&] { return done.done; });
}

void Queue::checkSync(bool barrier) const {
    if (!queueChecksEnabled())
        return;
    // Work on a queue also needs every queue it targets, so the whole chain is checked. If serial
    // A targets serial B, a block put directly on B that syncs onto A passes the test for A and is
    // caught at B.
    for (const Queue* q = this; q; q = q->target_.get()) {
        bool blocked = false;
        // Holding a serial queue always blocks the new work. Holding a concurrent one does so only
        // from a barrier block, or when the new work is itself a barrier, which would wait for the
        // very block that is calling.
        if (q->isSerial())
            blocked = QueueFrame::holds(q);
        else if (q->kind_ == Kind::Concurrent)
            blocked =
                QueueFrame::holdsAsBarrier(q) || (barrier && q == this && QueueFrame::holds(q));
        if (!blocked)
            continue;
        if (q == this)
            detail::fatal("deadlock: sync onto queue '" + label_ +
                          "' from a block already running on it");
        detail::fatal("deadlock: sync onto queue '" + label_ + "' from a block running on '" +
                      q->label_ + "', which it targets");
    }
}

std::shared_ptr<Queue> globalQueue(QoS qos) {
    // The order must match the QoS enumerators, whose values index the array: QoS::Utility is 1
    // and gives the second queue.
    static auto* queues = new std::array<std::shared_ptr<Queue>, 5>{
        std::make_shared<GlobalQueue>("velbin.global.background", QoS::Background),
        std::make_shared<GlobalQueue>("velbin.global.utility", QoS::Utility),
        std::make_shared<GlobalQueue>("velbin.global.default", QoS::Default),
        std::make_shared<GlobalQueue>("velbin.global.user-initiated", QoS::UserInitiated),
        std::make_shared<GlobalQueue>("velbin.global.user-interactive", QoS::UserInteractive),
    };
    return (*queues)[static_cast<std::size_t>(qos)];
}

std::shared_ptr<Queue> mainQueue() {
    return MainQueue::shared();
}

void assertOnQueue(const Queue& queue) {
    if (!queueChecksEnabled() || QueueFrame::holds(&queue))
        return;
    // Looked up only to name the innermost queue in the message; the test above accepts any queue
    // the thread holds.
    auto current = Queue::current();
    detail::fatal("expected to run on queue '" + queue.label() + "', running on " +
                  (current ? "'" + current->label() + "'" : std::string("no queue")));
}

void assertOnQueue(const std::shared_ptr<Queue>& queue) {
    assertOnQueue(*queue);
}

} // namespace platform::dispatch
