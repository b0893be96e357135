#pragma once

#include "platform/dispatch/ClockCondition.h"
#include "platform/dispatch/Queue.h"

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform::dispatch {

// The serial queue whose blocks run on whichever thread runs the main run loop.
class MainQueue final : public Queue {
public:
    static std::shared_ptr<MainQueue> shared();
    MainQueue();

    void suspend() override;
    void resume() override;

    // Runs blocks on the calling thread until pred() holds (true) or the clock reaches
    // `deadline` (false). pred is read after each block and every few milliseconds, so it may
    // watch state that other queues change. One thread at a time; it may nest in a block.
    bool run(const std::function<bool()>& pred, Clock::TimePoint deadline);

protected:
    void enqueue(Work work, bool barrier) override;

private:
    class Drainer;

    Work takeReady(const std::function<bool()>& pred, Clock::TimePoint deadline, bool& stop);

    ClockCondition condition_; // guards blocks_ and suspensions_
    std::deque<Work> blocks_;
    int suspensions_ = 0;

    std::mutex drainerMutex_;
    std::thread::id drainer_;
    int drainDepth_ = 0;
};

} // namespace platform::dispatch
