#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::dispatch {
class Timer;
}

namespace songvaultd {

// What the idle timer asks of the imports at each firing.
struct SVDIdleImportState {
    bool running = false;
    bool suspended = false;
};

// Resumes suspended imports once clients fall quiet: started when a request suspended them,
// moved on by every later request, it fires every 5.0 s until the imports are idle and then
// stops itself. It never ends the process.
class SVDIdleTimer {
public:
    static constexpr std::chrono::milliseconds kInterval{5000};

    SVDIdleTimer(std::shared_ptr<platform::dispatch::Queue> queue,
                 std::function<SVDIdleImportState()> importState,
                 std::function<void()> resumeSuspendedImports);
    ~SVDIdleTimer();
    SVDIdleTimer(const SVDIdleTimer&) = delete;
    SVDIdleTimer& operator=(const SVDIdleTimer&) = delete;

    void start();
    // Only a running timer: its next firing 5.0 s from now.
    void reset();
    void stop();
    bool isRunning() const;

private:
    void schedule();
    void fired();

    const std::shared_ptr<platform::dispatch::Queue> queue_;
    const std::function<SVDIdleImportState()> importState_;
    const std::function<void()> resumeSuspendedImports_;
    mutable std::mutex mutex_;
    std::shared_ptr<platform::dispatch::Timer> timer_;
    // Tells a firing that was already on its way from one of a later timer.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

} // namespace songvaultd
