#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Work.h"

#include <memory>
#include <string>

namespace platform::dispatch {

class CancellableBlock;
class Queue;

// A hint only: every queue runs on the same threads.
enum class QoS { Background, Utility, Default, UserInitiated, UserInteractive };

struct QueueOptions {
    std::shared_ptr<Queue> target; // null: the global queue of `qos`
    QoS qos = QoS::Default;
    bool createSuspended = false; // starts with one suspension; resume() starts it
};

// A named queue of blocks. A serial queue runs one block at a time, in order, on its target
// (a global queue unless given another); a concurrent queue runs its blocks side by side, save
// barrier blocks, which run alone.
class Queue : public std::enable_shared_from_this<Queue> {
public:
    enum class Kind { Serial, Concurrent, Global, Main };

    static std::shared_ptr<Queue> serial(std::string label,
                                         std::shared_ptr<Queue> target = nullptr);
    static std::shared_ptr<Queue> serial(std::string label, QueueOptions options);
    static std::shared_ptr<Queue> concurrent(std::string label,
                                             std::shared_ptr<Queue> target = nullptr);
    static std::shared_ptr<Queue> concurrent(std::string label, QueueOptions options);

    // The innermost queue the calling thread runs a block of, or null.
    static std::shared_ptr<Queue> current();

    virtual ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }
    QoS qos() const { return qos_; }
    bool isSerial() const { return kind_ == Kind::Serial || kind_ == Kind::Main; }
    const std::shared_ptr<Queue>& target() const { return target_; }

    void async(Work work);
    void async(std::shared_ptr<CancellableBlock> block);
    // As async, but on the calling thread and at once when a serial queue (and its chain) is
    // idle, as sync would run it. It never waits for a busy queue, so a caller that holds
    // another queue does not make that one wait for this one's work.
    void asyncOrRunIfIdle(Work work);
    // Runs `work` on the queue and waits for it: on the calling thread when a serial queue
    // (and its chain) is idle, as the queue's own drain would. A sync onto a queue the caller
    // already holds (directly, through the target chain, or through a sync it runs for) would
    // deadlock and aborts with a message when queue checks are on.
    void sync(Work work);
    // Puts `work` on the queue once Clock::deadline(delay) comes.
    void after(Clock::Duration delay, Work work);
    void after(Clock::Duration delay, std::shared_ptr<CancellableBlock> block);
    // On a concurrent queue, runs alone: after the blocks before it, before those after it.
    // Elsewhere the same as async/sync.
    void barrierAsync(Work work);
    void barrierSync(Work work);

    // Suspensions pair with resumes: blocks start again after the last resume. The block
    // running at the time finishes. Global queues ignore both.
    virtual void suspend() {}
    virtual void resume() {}

    // The calling thread holds this queue (see QueueFrame): running inline is safe.
    bool isCurrent() const;

protected:
    Queue(std::string label, Kind kind, std::shared_ptr<Queue> target, QoS qos);

    virtual void enqueue(Work work, bool barrier) = 0;
    // A block a sync caller waits for.
    virtual void enqueueAwaited(Work work, bool barrier) { enqueue(std::move(work), barrier); }
    // Runs `work` here and now, holding the queue, when nothing else holds it; false, having
    // run nothing, otherwise.
    virtual bool runIfIdle(Work&) { return false; }
    static void enqueueOn(Queue& queue, Work work, bool barrier);
    static void enqueueAwaitedOn(Queue& queue, Work work, bool barrier);
    static bool runIfIdleOn(Queue& queue, Work& work) { return queue.runIfIdle(work); }
    [[noreturn]] void overResume() const;

private:
    void syncImpl(Work work, bool barrier);
    void checkSync(bool barrier) const;

    std::string label_;
    Kind kind_;
    std::shared_ptr<Queue> target_;
    QoS qos_;
};

// The concurrent queue of each quality of service, made once and never destroyed.
std::shared_ptr<Queue> globalQueue(QoS qos = QoS::Default);
// The serial queue drained by the main run loop (see RunLoop.h).
std::shared_ptr<Queue> mainQueue();

// Aborts, when queue checks are on, unless the caller holds `queue`.
void assertOnQueue(const Queue& queue);
void assertOnQueue(const std::shared_ptr<Queue>& queue);

// Deadlock and wrong-queue checks: on when the library is built with VELBIN_QUEUE_CHECKS or
// without NDEBUG.
bool queueChecksEnabled();

} // namespace platform::dispatch
