#include "platform/dispatch/SerialQueue.h"

#include "platform/dispatch/ProcessCredentials.h"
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
    Submit what;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (suspensions_ == 0)
            overResume();
        --suspensions_;
        what = drainToSubmitLocked();
    }
    submit(what);
}

void SerialQueue::enqueue(Work work, bool) {
    add(Block{std::move(work), false});
}

void SerialQueue::enqueueAwaited(Work work, bool) {
    add(Block{std::move(work), true});
}

void SerialQueue::add(Block block) {
    Submit what;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        awaited_ += block.awaited ? 1 : 0;
        blocks_.push_back(std::move(block));
        what = drainToSubmitLocked();
    }
    submit(what);
}

// A drain when none is out; or, for a waiting caller, the queued one again as awaited work,
// which may not wait behind the target's other work.
SerialQueue::Submit SerialQueue::drainToSubmitLocked() {
    if (suspensions_ > 0 || blocks_.empty())
        return Submit::None;
    const bool awaited = awaited_ > 0;
    if (!draining_) {
        draining_ = true;
        drainQueued_ = true;
        awaitedDrainQueued_ = awaited;
        return awaited ? Submit::AwaitedDrain : Submit::Drain;
    }
    if (drainQueued_ && awaited && !awaitedDrainQueued_) {
        awaitedDrainQueued_ = true;
        return Submit::AwaitedDrain;
    }
    return Submit::None;
}

void SerialQueue::submit(Submit what) {
    if (what == Submit::None)
        return;
    auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
    Work drain = [self] { self->drain(); };
    if (what == Submit::AwaitedDrain)
        enqueueAwaitedOn(*target(), std::move(drain), false);
    else
        enqueueOn(*target(), std::move(drain), false);
}

void SerialQueue::drain() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!drainQueued_)
            return; // the other copy of this drain started first
        drainQueued_ = false;
        awaitedDrainQueued_ = false;
    }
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
                awaited_ -= blocks_.front().awaited ? 1 : 0;
                work = std::move(blocks_.front().work);
                blocks_.pop_front();
            }
            work();
        }
    }
    release();
}

void SerialQueue::release() {
    Submit what;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        draining_ = false;
        what = drainToSubmitLocked();
    }
    submit(what);
}

// Nothing queued and nothing out: the caller is the drain for one block. Over a serial
// target the whole chain must be idle; over any other kind it waits as usual. A thread that
// runs as another user for the time being waits too: the queue's blocks run as the process.
bool SerialQueue::runIfIdle(Work& work) {
    if (!detail::runsAsProcess())
        return false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (draining_ || suspensions_ > 0 || !blocks_.empty())
            return false;
        draining_ = true;
    }
    struct Release {
        SerialQueue& queue;
        ~Release() { queue.release(); }
    } release{*this};
    if (target()->kind() == Kind::Global) {
        detail::QueueFrame frame(this);
        work();
        return true;
    }
    if (target()->kind() != Kind::Serial)
        return false;
    Work here = [this, &work] {
        detail::QueueFrame frame(this);
        work();
    };
    return runIfIdleOn(*target(), here);
}

} // namespace platform::dispatch
