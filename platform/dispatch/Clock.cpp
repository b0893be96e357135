/*
 * Reads time from steady_clock and system_clock, or from process-wide atomics while gManual is
 * set. Relative waits go through scaled() and deadline() to become absolute time points, which
 * sleepUntil() waits out on a ClockCondition. Under manual time, waits that can expire are kept in
 * one list, and wakeTimedWaiters() rouses them to read the time again. A waiter's own mutex is
 * taken before the list's, so nothing here may lock them the other way round.
 */
#include "platform/dispatch/Clock.h"

#include "platform/dispatch/ClockCondition.h"
#include "platform/dispatch/Fatal.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Scheduler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

using SteadyRep = Clock::Duration::rep;

// Publishes the two values below: installManual() sets it last, with release, so a reader that
// sees true with acquire also sees their starting values.
std::atomic<bool> gManual{false};
std::atomic<SteadyRep> gManualNow{0};
// system_clock minus steady_clock while the manual clock runs, in nanoseconds.
std::atomic<SteadyRep> gWallOffset{0};

struct TimedWaiters {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<detail::ClockWaitState>> list;
};

TimedWaiters& timedWaiters() {
    // Allocated once and never freed, so a thread still waiting during process exit finds a live
    // list and mutex.
    static auto* waiters = new TimedWaiters;
    return *waiters;
}

double scaleFromEnvironment() {
    const char* text = std::getenv("VELBIN_TIME_SCALE");
    if (!text)
        return 1.0;
    if (auto scale = Clock::parseScale(text))
        return *scale;
    std::fprintf(stderr, "VELBIN_TIME_SCALE ignored: \"%s\" is not a positive number\n", text);
    return 1.0;
}

std::atomic<double>& scaleStore() {
    static std::atomic<double> scale{scaleFromEnvironment()};
    return scale;
}

// With steady time 1,000 and wall time 5,000 the offset is 4,000, so wallNow() gives 5,500 once
// manual time reaches 1,500.
SteadyRep wallMinusSteady() {
    auto wall = std::chrono::duration_cast<Clock::Duration>(
        std::chrono::system_clock::now().time_since_epoch());
    return wall.count() - std::chrono::steady_clock::now().time_since_epoch().count();
}

} // namespace

Clock::TimePoint Clock::now() {
    if (gManual.load(std::memory_order_acquire))
        return TimePoint(Duration(gManualNow.load(std::memory_order_acquire)));
    return std::chrono::steady_clock::now();
}

std::chrono::system_clock::time_point Clock::wallNow() {
    if (!gManual.load(std::memory_order_acquire))
        return std::chrono::system_clock::now();
    Duration wall(gManualNow.load() + gWallOffset.load());
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(wall));
}

double Clock::scale() {
    return scaleStore().load(std::memory_order_relaxed);
}

Clock::Duration Clock::scaled(Duration d) {
    if (d <= Duration::zero())
        return Duration::zero();
    double s = scale();
    if (s == 1.0)
        return d;
    // Rounds down to whole nanoseconds: at scale 0.001, 1,999 ns becomes 1 ns and 500 ns becomes
    // 0, a deadline that is already due.
    double ns = std::floor(static_cast<double>(d.count()) * s);
    // Casting a double beyond the integer's range is undefined, so a large product is capped
    // first.
    if (ns >= static_cast<double>(Duration::max().count()))
        return Duration::max();
    return Duration(static_cast<SteadyRep>(ns));
}

Clock::TimePoint Clock::deadline(Duration d) {
    TimePoint base = now();
    Duration wait = scaled(d);
    // Compared by subtraction, since base + wait could itself overflow.
    if (wait >= kForever - base)
        return kForever;
    return base + wait;
}

void Clock::sleepFor(Duration d) {
    sleepUntil(deadline(d));
}

void Clock::sleepUntil(TimePoint t) {
    // Nothing else can notify this local condition and the predicate stays false, so only the
    // clock reaching t ends the sleep; with kForever it does not end.
    ClockCondition condition;
    std::unique_lock<std::mutex> lock(condition.mutex());
    condition.waitUntil(lock, t, [] { return false; });
}

bool Clock::isManual() {
    return gManual.load(std::memory_order_acquire);
}

std::unique_ptr<ManualClock> Clock::installManual() {
    if (isManual())
        dispatch::detail::fatal("a manual clock is already installed");
    gManualNow.store(std::chrono::steady_clock::now().time_since_epoch().count());
    gWallOffset.store(wallMinusSteady());
    gManual.store(true, std::memory_order_release);
    dispatch::Scheduler::shared().wake();
    return std::unique_ptr<ManualClock>(new ManualClock);
}

void Clock::uninstallManual() {
    // Manual mode goes off before the waiters are woken, so that they reread isManual() and go on
    // against real time.
    gManual.store(false, std::memory_order_release);
    dispatch::Scheduler::shared().dropManualEntries();
    wakeTimedWaiters();
}

void Clock::setScaleForTesting(double scale) {
    if (!(scale > 0) || !std::isfinite(scale))
        dispatch::detail::fatal("time scale must be a positive number");
    scaleStore().store(scale, std::memory_order_relaxed);
}

std::optional<double> Clock::parseScale(const char* text) {
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // The whole text must be a number: "0.5" gives 0.5, while "0.5x", "0", "-1" and "inf" give
    // null.
    if (end == text || *end != '\0' || !std::isfinite(value) || !(value > 0))
        return std::nullopt;
    return value;
}

void Clock::setManualNow(TimePoint t) {
    SteadyRep next = t.time_since_epoch().count();
    // A failed exchange reloads current, so of two racing steps to 20 and 30 the clock ends at 30.
    SteadyRep current = gManualNow.load();
    // Time never runs backwards, whatever order the steps come in.
    while (next > current && !gManualNow.compare_exchange_weak(current, next)) {
    }
}

void Clock::setManualWallNow(std::chrono::system_clock::time_point t) {
    auto wall = std::chrono::duration_cast<Duration>(t.time_since_epoch());
    gWallOffset.store(wall.count() - gManualNow.load());
}

void Clock::addTimedWaiter(const std::shared_ptr<detail::ClockWaitState>& waiter) {
    auto& waiters = timedWaiters();
    std::lock_guard<std::mutex> guard(waiters.mutex);
    waiters.list.push_back(waiter);
    waiters.changed.notify_all();
}

void Clock::removeTimedWaiter(const std::shared_ptr<detail::ClockWaitState>& waiter) {
    auto& waiters = timedWaiters();
    std::lock_guard<std::mutex> guard(waiters.mutex);
    // One entry goes per call, since several threads waiting on the same ClockCondition list the
    // same state once each.
    auto it = std::find(waiters.list.begin(), waiters.list.end(), waiter);
    if (it != waiters.list.end())
        waiters.list.erase(it);
    waiters.changed.notify_all();
}

void Clock::wakeTimedWaiters() {
    std::vector<std::shared_ptr<detail::ClockWaitState>> snapshot;
    {
        auto& waiters = timedWaiters();
        std::lock_guard<std::mutex> guard(waiters.mutex);
        // Copied so that the list's mutex is free before a waiter's is taken:
        // ClockCondition::waitUntil() locks them in the opposite order, and holding both here
        // could deadlock.
        snapshot = waiters.list;
    }
    // Taking each waiter's mutex orders this wake after its check of the time: it either saw
    // the new time or is already asleep and gets the notification.
    for (auto& waiter : snapshot) {
        { std::lock_guard<std::mutex> guard(waiter->mutex); }
        waiter->cv.notify_all();
    }
}

std::size_t Clock::timedWaiterCount() {
    auto& waiters = timedWaiters();
    std::lock_guard<std::mutex> guard(waiters.mutex);
    return waiters.list.size();
}

void Clock::waitForTimedWaiters(std::size_t n) {
    auto& waiters = timedWaiters();
    std::unique_lock<std::mutex> lock(waiters.mutex);
    waiters.changed.wait(lock, [&] { return waiters.list.size() >= n; });
}

} // namespace platform
