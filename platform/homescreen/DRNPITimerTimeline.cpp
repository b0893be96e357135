/*
 * Keeps a manual clock and the timers waiting on it, both under one mutex. Scheduling turns a
 * delay into an absolute due time; advancing moves the clock, takes out the entries that came due
 * and fires them. Entries hold their timers weakly, so waiting keeps none alive.
 */
#include "platform/homescreen/DRNPITimerTimeline.h"

#include "platform/homescreen/DRNPITimer.h"

#include <algorithm>
#include <dlfcn.h>

DRNPITimerTimeline* DRNPITimerTimeline::hosted() {
    // Looked up once: a null answer is cached too.
    static DRNPITimerTimeline* timeline = [] {
        using HostFunction = void* (*)();
        auto f = reinterpret_cast<HostFunction>(::dlsym(RTLD_DEFAULT, kDRNPITimerTimelineSymbol));
        return f ? static_cast<DRNPITimerTimeline*>(f()) : nullptr;
    }();
    return timeline;
}

void DRNPITimerTimeline::schedule(const std::shared_ptr<DRNPITimer>& timer, double seconds) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.key == timer.get(); });
    // With now at 10, a delay of 5 is due at 15 and one of -3 at 10, which still waits for the
    // next advance.
    entries_.push_back({timer, timer.get(), now_ + std::max(seconds, 0.0), nextOrder_++});
}

void DRNPITimerTimeline::cancel(const DRNPITimer* timer) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.key == timer; });
}

int64_t DRNPITimerTimeline::advance(double seconds) {
    std::vector<Entry> due;
    {
        std::lock_guard lock(mutex_);
        now_ += std::max(seconds, 0.0);
        auto firstLater = std::stable_partition(entries_.begin(), entries_.end(),
                                                [&](const Entry& e) { return e.due <= now_; });
        due.assign(entries_.begin(), firstLater);
        entries_.erase(entries_.begin(), firstLater);
    }
    std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    int64_t fired = 0;
    // The mutex is free by now, so a firing may schedule again; even a zero delay then waits for
    // the next advance.
    for (const auto& e : due)
        if (auto timer = e.timer.lock()) {
            timer->fireFromTimeline();
            ++fired;
        }
    return fired;
}

double DRNPITimerTimeline::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}
