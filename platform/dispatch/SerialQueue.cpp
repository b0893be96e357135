#include "platform/dispatch/SerialQueue.h"

#include "platform/dispatch/QueueFrame.h"

namespace platform::dispatch {

SerialQueue::SerialQueue(std::string label, std::shared_ptr<Queue> target, QoS qos, bool suspended)
    : Queue(std::move(label), Kind::Serial, std::move(target), qos),
      suspensions_(suspended ? 1 : 0) {}

void SerialQueue::suspend() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++suspensions_;
}

void SerialQueue::resume() {
    bool start;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (suspensions_ == 0)
            overResume();
        --suspensions_;
        start = claimDrainLocked();
    }
    if (start)
        submitDrain();
}

void SerialQueue::enqueue(Work work, bool) {
    bool start;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        blocks_.push_back(std::move(work));
        start = claimDrainLocked();
    }
    if (start)
        submitDrain();
}

bool SerialQueue::claimDrainLocked() {
    if (draining_ || suspensions_ > 0 || blocks_.empty())
        return false;
    draining_ = true;
    return true;
}

void SerialQueue::submitDrain() {
    auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
    enqueueOn(
        *target(), [self] { self->drain(); }, false);
}

void SerialQueue::drain() {
    {
        detail::QueueFrame frame(this);
        for (int i = 0; i < kBlocksPerDrain; ++i) {
            Work work;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                if (suspensions_ > 0 || blocks_.empty()) {
                    draining_ = false;
                    return;
                }
                work = std::move(blocks_.front());
                blocks_.pop_front();
            }
            work();
        }
    }
    bool again;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        draining_ = false;
        again = claimDrainLocked();
    }
    if (again)
        submitDrain();
}

} // namespace platform::dispatch
