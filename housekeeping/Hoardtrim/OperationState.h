#pragma once

#include <cstdint>
#include <memory>

namespace platform::dispatch {
class Queue;
}

namespace hoardtrim {

// Lets one request cancel a purge that another request runs: a cancel flag and a count of
// running purges, read and changed only synchronously on the state's own queue, so any thread
// may call these.
class OperationState {
public:
    OperationState();

    // NO when a cancel was pending (it is cleared); else YES, one more purge running.
    bool begin();
    void end();
    void cancel();
    // Whether a cancel was pending; clears it.
    bool cancelled();

    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }
    void setQueue(std::shared_ptr<platform::dispatch::Queue> queue) { queue_ = std::move(queue); }
    bool operationCancelled() const { return operationCancelled_; }
    void setOperationCancelled(bool cancelled) { operationCancelled_ = cancelled; }
    int32_t operationRefcount() const { return operationRefcount_; }
    void setOperationRefcount(int32_t count) { operationRefcount_ = count; }

private:
    std::shared_ptr<platform::dispatch::Queue> queue_;
    bool operationCancelled_ = false;
    int32_t operationRefcount_ = 0;
};

} // namespace hoardtrim
