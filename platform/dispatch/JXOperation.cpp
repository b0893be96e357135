/*
 * Takes an operation from start() through main() to setFinished(), which start() calls for a
 * synchronous one and an asynchronous one must call when its work ends. mutex_ guards the state
 * flags, name and completion block, while doneFlag_ has its own mutex and turns true only after
 * the completion block has run. isFinished() can thus be true while waitUntilFinished() still
 * blocks.
 */
#include "platform/dispatch/JXOperation.h"

#include "platform/dispatch/JXOperationQueue.h"
#include "platform/dispatch/ThreadPool.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace platform::dispatch {

void JXOperation::start() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second start() does nothing, so main() is not run twice.
        if (started_ || finished_)
            return;
        started_ = true;
        executing_ = !isCancelled();
    }
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    main();
    if (!isAsynchronous())
        setFinished(true);
}

// Only sets a flag: start() finishes without main() if it sees it, and a main() already running
// has to check isCancelled() itself.
void JXOperation::cancel() {
    cancelled_.store(true);
}

bool JXOperation::isExecuting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return executing_;
}

bool JXOperation::isFinished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

std::string JXOperation::name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

std::optional<QoS> JXOperation::qualityOfService() const {
    // A negative value stands for no quality of service.
    const int qos = qos_.load();
    return qos < 0 ? std::nullopt : std::optional<QoS>(QoS(qos));
}

void JXOperation::setName(std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = std::move(name);
}

void JXOperation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard<std::mutex> lock(mutex_);
    completion_ = std::move(block);
}

void JXOperation::setExecuting(bool executing) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A late call must not mark a finished operation as executing again.
    if (!finished_)
        executing_ = executing;
}

// Finishing happens once: the completion block runs, then waiters wake, then the queue hands
// the slot on, so that in a serial queue the next operation starts after the completion.
void JXOperation::setFinished(bool finished) {
    if (!finished)
        return;
    // The queue may drop the last other reference while this runs.
    const std::shared_ptr<JXOperation> self = weak_from_this().lock();
    std::function<void()> completion;
    std::shared_ptr<JXOperationQueue> queue;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_)
            return;
        finished_ = true;
        executing_ = false;
        // Taken out so that it runs without mutex_, which name() and isFinished() lock, and so
        // that its captures go when this call ends.
        completion = std::move(completion_);
        completion_ = nullptr;
        queue = queue_.lock();
    }
    if (completion)
        completion();
    {
        std::unique_lock<std::mutex> lock(done_.mutex());
        doneFlag_ = true;
        done_.notifyAll();
    }
    if (queue)
        queue->operationFinished(this);
}

// Called from the operation's own completion block this would never return, since doneFlag_ is set
// after that block.
void JXOperation::waitUntilFinished() {
    std::unique_lock<std::mutex> lock(done_.mutex());
    if (doneFlag_)
        return;
    lock.unlock();
    ThreadPool::BlockingWait blocking;
    lock.lock();
    done_.wait(lock, [this] { return doneFlag_; });
}

static std::string shortClassName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // Keeps what follows the last "::", so platform::dispatch::JXBlockOperation becomes
    // JXBlockOperation.
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string JXOperation::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    // typeid(*this) names the derived class, not JXOperation.
    return "<" + shortClassName(typeid(*this)) + " " + address + ": " + name() + ">";
}

} // namespace platform::dispatch
