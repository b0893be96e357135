/*
 * Runs a handler once per schedule, either through a delayed block on the timer's queue or through
 * a hosted timeline that calls back when the time comes. The mutex guards which of the two is
 * outstanding, and both paths clear that state before the handler runs.
 */
#include "platform/homescreen/DRNPITimer.h"

#include "platform/homescreen/DRNPITimerTimeline.h"

#include <chrono>

using platform::dispatch::CancellableBlock;
using platform::dispatch::Queue;

std::shared_ptr<DRNPITimer> DRNPITimer::initWithFireInterval(double fireInterval,
                                                             double leewayInterval,
                                                             std::string serviceIdentifier,
                                                             std::shared_ptr<Queue> queue,
                                                             Handler handler) {
    return std::shared_ptr<DRNPITimer>(new DRNPITimer(fireInterval, leewayInterval,
                                                      std::move(serviceIdentifier),
                                                      std::move(queue), std::move(handler)));
}

// Without a queue from the caller the timer makes a serial one of its own.
DRNPITimer::DRNPITimer(double fireInterval, double leewayInterval, std::string serviceIdentifier,
                       std::shared_ptr<Queue> queue, Handler handler)
    : fireInterval_(fireInterval), leewayInterval_(leewayInterval),
      serviceIdentifier_(std::move(serviceIdentifier)),
      queue_(queue ? std::move(queue) : Queue::serial("com.velbin.homescreen.pitimer")),
      handler_(std::move(handler)) {}

DRNPITimer::~DRNPITimer() {
    cancel();
}

// A new block each time: the one a reschedule replaced is cancelled and, should it already be
// queued, recognised as stale. The block knows itself weakly, so nothing outlives its run.
void DRNPITimer::schedule() {
    if (auto* timeline = DRNPITimerTimeline::hosted())
        return scheduleOn(*timeline);
    std::weak_ptr<DRNPITimer> weak = weak_from_this();
    // The block cannot capture itself before it exists, so it captures this holder, which is
    // filled in before the block is queued.
    auto self = std::make_shared<std::weak_ptr<CancellableBlock>>();
    auto block = CancellableBlock::create([weak, self] {
        if (auto alive = weak.lock())
            alive->fire(self->lock());
    });
    *self = block;
    {
        std::lock_guard lock(mutex_);
        if (pending_)
            pending_->cancel();
        pending_ = block;
    }
    // A negative or NaN interval fails the test and becomes 0; 1.5 becomes 1,500,000,000
    // nanoseconds.
    const double seconds = fireInterval_ > 0 ? fireInterval_ : 0;
    queue_->after(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::duration<double>(seconds)),
                  block);
}

void DRNPITimer::scheduleOn(DRNPITimerTimeline& timeline) {
    {
        // Set before the timeline hears of the timer, because fireFromTimeline drops a fire that
        // finds no timeline here.
        std::lock_guard lock(mutex_);
        timeline_ = &timeline;
    }
    timeline.schedule(shared_from_this(), fireInterval_);
}

void DRNPITimer::cancel() {
    DRNPITimerTimeline* timeline = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but cancelled outside it, so mutex_ is not held while the
        // timeline's code runs.
        std::swap(timeline, timeline_);
    }
    // The raw pointer also works from the destructor, where shared_from_this would throw.
    if (timeline)
        timeline->cancel(this);
    std::lock_guard lock(mutex_);
    if (pending_)
        pending_->cancel();
    pending_.reset();
}

bool DRNPITimer::isScheduled() const {
    std::lock_guard lock(mutex_);
    return pending_ != nullptr || timeline_ != nullptr;
}

void DRNPITimer::fireFromTimeline() {
    std::weak_ptr<DRNPITimer> weak = weak_from_this();
    queue_->async([weak] {
        auto alive = weak.lock();
        if (!alive)
            return;
        {
            std::lock_guard lock(alive->mutex_);
            // A cancel that came between the timeline's call and this block has cleared the
            // pointer, so the handler stays silent.
            if (!alive->timeline_)
                return;
            alive->timeline_ = nullptr;
        }
        if (alive->handler_)
            alive->handler_();
    });
}

void DRNPITimer::fire(const std::shared_ptr<CancellableBlock>& which) {
    {
        std::lock_guard lock(mutex_);
        // If block A was replaced by B after A had begun, A finds B pending and leaves it in
        // place.
        if (which != pending_)
            return;
        pending_.reset();
    }
    // Called unlocked and with nothing pending, so the handler may schedule the timer again.
    if (handler_)
        handler_();
}
