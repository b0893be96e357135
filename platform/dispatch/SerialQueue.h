#pragma once

#include "platform/dispatch/Queue.h"

#include <deque>
#include <mutex>

namespace platform::dispatch {

// Runs its blocks one at a time by putting a single drain on its target; whatever the target
// is (a global queue, another serial queue), only one drain is ever out.
class SerialQueue final : public Queue {
public:
    SerialQueue(std::string label, std::shared_ptr<Queue> target, QoS qos, bool suspended);

    void suspend() override;
    void resume() override;

protected:
    void enqueue(Work work, bool barrier) override;

private:
    static constexpr int kBlocksPerDrain = 16; // then let the target's other work in

    bool claimDrainLocked();
    void submitDrain();
    void drain();

    std::mutex mutex_;
    std::deque<Work> blocks_;
    bool draining_ = false;
    int suspensions_ = 0;
};

} // namespace platform::dispatch
