/*
 * Keeps each operation in entries_ from addOperation() until operationFinished() and hands as many
 * as the limit allows to global queues. A change that may let a waiting operation begin (an add, a
 * new limit, a switch of suspension, a finish) is made under mutex_, which is released before
 * startReady() takes it again. running_ counts the entries marked started: a slot is taken when
 * startReady() picks an operation and given back when operationFinished() removes it. Listing,
 * cancelling and waiting work on a copy of the list.
 */
#include "platform/dispatch/JXOperationQueue.h"

#include <algorithm>
#include <cstdio>

namespace platform::dispatch {

std::shared_ptr<JXOperationQueue> JXOperationQueue::create() {
    // std::make_shared cannot reach the private constructor. The queue must be owned by a
    // shared_ptr, since startReady() calls shared_from_this().
    return std::shared_ptr<JXOperationQueue>(new JXOperationQueue());
}

std::string JXOperationQueue::name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

void JXOperationQueue::setName(std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = std::move(name);
}

long JXOperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxConcurrent_;
}

void JXOperationQueue::setMaxConcurrentOperationCount(long count) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A lower limit stops nothing under way: with 4 running and a new limit of 2, none starts
        // until running_ falls to 1. Zero starts none, and a negative count means no limit.
        maxConcurrent_ = count;
    }
    startReady();
}

QoS JXOperationQueue::qualityOfService() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return qos_;
}

void JXOperationQueue::setQualityOfService(QoS qos) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Applies to operations picked from now on; those already handed to a global queue stay there.
    qos_ = qos;
}

bool JXOperationQueue::isSuspended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return suspended_;
}

void JXOperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        suspended_ = suspended;
    }
    startReady();
}

void JXOperationQueue::addOperation(std::shared_ptr<JXOperation> operation) {
    if (!operation)
        return;
    {
        // The check and the mark are one step under the operation's own mutex, so two threads
        // adding it to two queues cannot both succeed.
        std::lock_guard<std::mutex> lock(operation->mutex_);
        if (operation->attached_ || operation->started_ || operation->finished_)
            return;
        operation->attached_ = true;
        // Held weakly, because entries_ owns the operation and a strong reference back would form
        // a cycle.
        operation->queue_ = weak_from_this();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({std::move(operation), false});
    }
    startReady();
}

void JXOperationQueue::cancelAllOperations() {
    // Walks a copy, so cancel() runs without mutex_ held; an operation added after the copy was
    // taken is not cancelled.
    for (const auto& operation : operations())
        operation->cancel();
}

// An operation is finished a moment before the queue lets it go; it is not listed then.
std::vector<std::shared_ptr<JXOperation>> JXOperationQueue::operations() const {
    std::vector<std::shared_ptr<JXOperation>> list;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        list.reserve(entries_.size());
        for (const Entry& e : entries_)
            list.push_back(e.operation);
    }
    std::erase_if(list, [](const auto& operation) { return operation->isFinished(); });
    return list;
}

std::size_t JXOperationQueue::operationCount() const {
    return operations().size();
}

void JXOperationQueue::waitUntilAllOperationsAreFinished() const {
    // Each round takes a new list to catch operations added during the last. An operation must not
    // call this from its own main() on this queue, as it would wait for itself.
    for (auto left = operations(); !left.empty(); left = operations())
        for (const auto& operation : left)
            operation->waitUntilFinished();
}

std::string JXOperationQueue::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<JXOperationQueue ") + address + ": " + name() + ">";
}

// Highest priority, the earliest of equals.
std::deque<JXOperationQueue::Entry>::iterator
JXOperationQueue::nextWaiting(std::deque<Entry>& entries) {
    auto best = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->started)
            continue;
        // The strict comparison keeps the earlier of equals: priorities 0, 4, 4 give the second
        // entry. Priorities are read anew on each call, so a change made while waiting counts.
        if (best == entries.end() ||
            it->operation->queuePriority() > best->operation->queuePriority())
            best = it;
    }
    return best;
}

void JXOperationQueue::startReady() {
    std::vector<std::shared_ptr<JXOperation>> starting;
    QoS qos;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        qos = qos_;
        // Marking the entry and counting it before the lock is released keeps a concurrent call
        // from picking it twice or passing the limit. With a limit of 2, one running and three
        // waiting, one entry is picked and the loop ends.
        while (!suspended_ && (maxConcurrent_ < 0 || running_ < size_t(maxConcurrent_))) {
            auto next = nextWaiting(entries_);
            if (next == entries_.end())
                break;
            next->started = true;
            ++running_;
            starting.push_back(next->operation);
        }
    }
    // The queue stays alive while its operations start.
    for (auto& operation : starting)
        globalQueue(operation->qualityOfService().value_or(qos))
            ->async([self = shared_from_this(), operation = std::move(operation)] {
                operation->start();
            });
}

void JXOperationQueue::operationFinished(const JXOperation* operation) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.operation.get() == operation; });
        if (it == entries_.end())
            return;
        // Only a started entry took a slot; lowering the unsigned count for one still waiting
        // could wrap it below zero.
        if (it->started)
            --running_;
        entries_.erase(it);
    }
    startReady();
}

} // namespace platform::dispatch
