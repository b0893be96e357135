#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace platform {

class ManualClock;
class ClockCondition;
namespace detail {
struct ClockWaitState;
}

// The process's one source of time. Every timer, `after`, timed wait and "now" reads it, so
// tests can install a manual clock and process tests can shrink the daemons' fixed waits.
//
// Time scale: VELBIN_TIME_SCALE (a positive number such as 0.001, read once, on first use)
// multiplies every relative wait: Queue::after delays, timer start delays and intervals,
// Timer::setFireAfter, timed waits given as a duration (Semaphore, Group), sleepFor and
// runMainFor. Clock::deadline() is where that happens. It does not change the rate of now()
// or wallNow(), absolute deadlines (TimePoint arguments) or ManualClock::advance.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::steady_clock::time_point;
    // A deadline that never comes: a parked timer, a wait without a time-out.
    static constexpr TimePoint kForever = TimePoint::max();

    // Monotonic time; the manual clock's time when one is installed.
    static TimePoint now();
    // Calendar time; moves with the manual clock when one is installed.
    static std::chrono::system_clock::time_point wallNow();

    static double scale();
    // A relative wait as this process waits it: d times the scale, saturating, never negative.
    static Duration scaled(Duration d);
    // now() + scaled(d), saturating at kForever.
    static TimePoint deadline(Duration d);

    // Blocks the calling thread; with a manual clock, until advance() reaches the deadline.
    static void sleepFor(Duration d);
    static void sleepUntil(TimePoint t);

    static bool isManual();
    // Replaces real time with a manual clock until the returned object goes; one at a time.
    static std::unique_ptr<ManualClock> installManual();

    static void setScaleForTesting(double scale);
    // How VELBIN_TIME_SCALE is read: a finite number > 0, nothing else; null otherwise.
    static std::optional<double> parseScale(const char* text);

private:
    friend class ManualClock;
    friend class ClockCondition;

    static void setManualNow(TimePoint t);
    static void setManualWallNow(std::chrono::system_clock::time_point t);
    static void uninstallManual();
    static void addTimedWaiter(const std::shared_ptr<detail::ClockWaitState>& waiter);
    static void removeTimedWaiter(const std::shared_ptr<detail::ClockWaitState>& waiter);
    static void wakeTimedWaiters();
    static std::size_t timedWaiterCount();
    static void waitForTimedWaiters(std::size_t n);
};

} // namespace platform
