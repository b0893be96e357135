#pragma once

#include "platform/dispatch/JXOperation.h"
#include "platform/dispatch/Queue.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::dispatch {

// No bound on the operations that run at once.
inline constexpr long JXOperationQueueDefaultMaxConcurrentOperationCount = -1;

// Runs operations on the global queue of its quality of service (or of the operation's own): of
// those waiting, the one of highest queue priority first (equal priorities in the order added), at
// most maxConcurrentOperationCount at a time (1: a serial queue). A suspended queue starts none;
// those running go on. An operation stays in the queue until it is finished, cancelled or not.
class JXOperationQueue : public std::enable_shared_from_this<JXOperationQueue> {
public:
    static std::shared_ptr<JXOperationQueue> create();
    JXOperationQueue(const JXOperationQueue&) = delete;
    JXOperationQueue& operator=(const JXOperationQueue&) = delete;

    std::string name() const;
    void setName(std::string name);
    long maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(long count);
    QoS qualityOfService() const;
    void setQualityOfService(QoS qos);

    bool isSuspended() const;
    void setSuspended(bool suspended);

    // An operation belongs to one queue, once; adding it again, or a finished one, does nothing.
    void addOperation(std::shared_ptr<JXOperation> operation);
    // Cancels every operation in the queue. Waiting ones finish without running when the queue
    // reaches them (not while it is suspended); running ones see the flag.
    void cancelAllOperations();
    // The operations not yet finished, in the order added.
    std::vector<std::shared_ptr<JXOperation>> operations() const;
    std::size_t operationCount() const;
    // Blocks until no operation is left in the queue, those added meanwhile included.
    void waitUntilAllOperationsAreFinished() const;

    // "<JXOperationQueue 0x…: name>".
    std::string description() const;

private:
    JXOperationQueue() = default;
    friend class JXOperation;

    struct Entry {
        std::shared_ptr<JXOperation> operation;
        bool started = false;
    };

    // The waiting entry to start next, or end().
    static std::deque<Entry>::iterator nextWaiting(std::deque<Entry>& entries);
    void startReady();
    void operationFinished(const JXOperation* operation);

    mutable std::mutex mutex_;
    std::string name_;
    long maxConcurrent_ = JXOperationQueueDefaultMaxConcurrentOperationCount;
    QoS qos_ = QoS::Default;
    bool suspended_ = false;
    std::size_t running_ = 0;
    std::deque<Entry> entries_;
};

} // namespace platform::dispatch
