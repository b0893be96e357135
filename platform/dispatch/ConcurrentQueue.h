#pragma once

#include "platform/dispatch/Queue.h"

#include <deque>
#include <mutex>
#include <vector>

namespace platform::dispatch {

// Hands its blocks to its target as they come, all at once, except that a barrier waits for
// the blocks before it to finish and holds back the ones after it until it has.
class ConcurrentQueue final : public Queue {
public:
    ConcurrentQueue(std::string label, std::shared_ptr<Queue> target, QoS qos, bool suspended);

    void suspend() override;
    void resume() override;

protected:
    void enqueue(Work work, bool barrier) override;
    void enqueueAwaited(Work work, bool barrier) override;

private:
    struct Block {
        Work work;
        bool barrier = false;
        bool awaited = false; // a sync caller waits for it: so it is for its target
    };

    void add(Block block);
    std::vector<Block> takeStartableLocked();
    void start(std::vector<Block> blocks);
    void finished(bool barrier);

    std::mutex mutex_;
    std::deque<Block> blocks_;
    int running_ = 0;
    bool barrierRunning_ = false;
    int suspensions_ = 0;
};

} // namespace platform::dispatch
