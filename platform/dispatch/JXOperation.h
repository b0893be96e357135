#pragma once

#include "platform/dispatch/ClockCondition.h"
#include "platform/dispatch/Queue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::dispatch {

class JXOperationQueue;

// Where an operation stands among those waiting in its queue: higher first.
enum JXOperationQueuePriority : int {
    JXOperationQueuePriorityVeryLow = -8,
    JXOperationQueuePriorityLow = -4,
    JXOperationQueuePriorityNormal = 0,
    JXOperationQueuePriorityHigh = 4,
    JXOperationQueuePriorityVeryHigh = 8,
};

// A unit of work for an operation queue. A synchronous operation's work is main() and it is
// finished when main() returns. An asynchronous one (isAsynchronous() true) is executing from
// start() until it calls setFinished(true) itself, from any thread; its queue slot stays taken
// until then.
class JXOperation : public std::enable_shared_from_this<JXOperation> {
public:
    virtual ~JXOperation() = default;
    JXOperation(const JXOperation&) = delete;
    JXOperation& operator=(const JXOperation&) = delete;

    // Runs the operation on the calling thread; the queue calls it. Once only: later calls do
    // nothing. A cancelled operation finishes at once without running its work.
    void start();
    virtual void main() {}
    virtual bool isAsynchronous() const { return false; }

    // Marks the operation cancelled; it does not stop work under way, which may check it.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const;
    bool isFinished() const;

    int queuePriority() const { return priority_.load(); }
    // May be raised while the operation waits in its queue.
    void setQueuePriority(int priority) { priority_.store(priority); }
    std::string name() const;
    void setName(std::string name);
    // Its own quality of service, which it runs at instead of its queue's; none by default.
    std::optional<QoS> qualityOfService() const;
    void setQualityOfService(QoS qos) { qos_.store(int(qos)); }

    // Runs once the operation is finished (cancelled ones too), on the finishing thread.
    void setCompletionBlock(std::function<void()> block);
    // Blocks until the operation is finished.
    void waitUntilFinished();

    // "<JXOperation 0x…: name>" with the class's name.
    std::string description() const;

protected:
    JXOperation() = default;

    // For asynchronous operations, which say themselves when they run and when they are done.
    void setExecuting(bool executing);
    void setFinished(bool finished);

private:
    friend class JXOperationQueue;

    std::atomic<bool> cancelled_{false};
    std::atomic<int> priority_{JXOperationQueuePriorityNormal};
    std::atomic<int> qos_{-1}; // none
    mutable std::mutex mutex_;
    bool attached_ = false; // added to a queue
    bool started_ = false;
    bool executing_ = false;
    bool finished_ = false;
    std::string name_;
    std::function<void()> completion_;
    std::weak_ptr<JXOperationQueue> queue_;
    // Waiters are woken once the completion block has run.
    ClockCondition done_;
    bool doneFlag_ = false;
};

} // namespace platform::dispatch
