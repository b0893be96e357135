#pragma once

#include "platform/dispatch/CancellableBlock.h"
#include "platform/dispatch/Queue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// A one-shot time-out on platform::Clock: `schedule` arms it to fire the interval from now
// (again: from the new now, the earlier firing dropped), and the handler then runs once on the
// timer's queue; `cancel` disarms it. The leeway and service identifier are kept as given: the
// stand-in fires on time. In a host that keeps a DRNPITimerTimeline, the interval is counted on
// that timeline instead. Schedule and cancel from the timer's queue: a firing already queued
// when they are called is dropped.
class DRNPITimerTimeline;

class DRNPITimer : public std::enable_shared_from_this<DRNPITimer> {
public:
    using Handler = std::function<void()>;

    static std::shared_ptr<DRNPITimer>
    initWithFireInterval(double fireInterval, double leewayInterval, std::string serviceIdentifier,
                         std::shared_ptr<platform::dispatch::Queue> queue, Handler handler);
    virtual ~DRNPITimer();
    DRNPITimer(const DRNPITimer&) = delete;
    DRNPITimer& operator=(const DRNPITimer&) = delete;

    void schedule();
    // schedule() in a host that keeps a timeline: counted on this one.
    void scheduleOn(DRNPITimerTimeline& timeline);
    void cancel();
    bool isScheduled() const;

    // From the host's timeline: the handler goes on the timer's queue. Virtual so that the host
    // reaches this copy's queue.
    virtual void fireFromTimeline();

    double fireInterval() const { return fireInterval_; }
    double leewayInterval() const { return leewayInterval_; }
    const std::string& serviceIdentifier() const { return serviceIdentifier_; }

private:
    DRNPITimer(double fireInterval, double leewayInterval, std::string serviceIdentifier,
               std::shared_ptr<platform::dispatch::Queue> queue, Handler handler);
    void fire(const std::shared_ptr<platform::dispatch::CancellableBlock>& which);

    const double fireInterval_;
    const double leewayInterval_;
    const std::string serviceIdentifier_;
    const std::shared_ptr<platform::dispatch::Queue> queue_;
    const Handler handler_;
    mutable std::mutex mutex_;
    std::shared_ptr<platform::dispatch::CancellableBlock> pending_;
    DRNPITimerTimeline* timeline_ = nullptr; // while scheduled on one
};
