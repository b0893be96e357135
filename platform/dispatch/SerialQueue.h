#pragma once

#include "platform/dispatch/Queue.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace platform::dispatch {

// Runs its blocks one at a time by putting a single drain on its target; whatever the target
// is (a global queue, another serial queue), only one drain is ever out. A sync caller that
// finds the queue idle runs its block itself, holding the queue as a drain would; one that
// waits has the drain put where the work of waiting threads goes (see ThreadPool).
class SerialQueue final : public Queue {
public:
    SerialQueue(std::string label, std::shared_ptr<Queue> target, QoS qos, bool suspended);

    void suspend() override;
    void resume() override;

protected:
    void enqueue(Work work, bool barrier) override;
    void enqueueAwaited(Work work, bool barrier) override;
    bool runIfIdle(Work& work) override;

private:
    static constexpr int kBlocksPerDrain = 16; // then let the target's other work in

    struct Block {
        Work work;
        bool awaited = false;
    };
    enum class Submit { None, Drain, AwaitedDrain };

    void add(Block block);
    Submit drainToSubmitLocked();
    void submit(Submit what);
    void drain();
    void release();

    std::mutex mutex_;
    std::deque<Block> blocks_;
    std::size_t awaited_ = 0; // blocks a sync caller waits for
    bool draining_ = false;   // a drain is out, or a sync caller runs a block here
    // The drain is on the target and has not started; and whether as awaited work. A drain
    // queued a second time, as awaited, does nothing when the first one started.
    bool drainQueued_ = false;
    bool awaitedDrainQueued_ = false;
    int suspensions_ = 0;
};

} // namespace platform::dispatch
