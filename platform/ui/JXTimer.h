#pragma once

#include "platform/dispatch/Timer.h"

#include <functional>
#include <memory>

namespace platform::ui {

// A run-loop timer on the main queue, once or repeating every interval, on the process clock.
class JXTimer : public std::enable_shared_from_this<JXTimer> {
public:
    static std::shared_ptr<JXTimer>
    scheduledTimerWithTimeInterval(double seconds, bool repeats,
                                   std::function<void(JXTimer&)> block);
    ~JXTimer();

    void invalidate();
    bool isValid() const { return valid_; }
    double timeInterval() const { return interval_; }

private:
    JXTimer(double seconds, bool repeats, std::function<void(JXTimer&)> block);
    void arm();

    double interval_;
    bool repeats_;
    bool valid_ = true;
    std::function<void(JXTimer&)> block_;
    std::shared_ptr<platform::dispatch::Timer> timer_;
};

} // namespace platform::ui
