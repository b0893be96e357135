#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class DRNPITimer;

// A host's manual time for the plug-in timers it runs: timers scheduled while a host exports
// one wait on it instead of platform::Clock (a plug-in carries its own copy of the clock, which
// the host could not move), and fire only as the host advances it, in order of due time
// (equal times in the order they were scheduled).
//
// A host exports kDRNPITimerTimelineSymbol; hosted() answers that timeline, or null in a
// process without one. Its operations are virtual so that they run the host's code.
inline constexpr const char* kDRNPITimerTimelineSymbol = "velbin_homescreen_timer_timeline";

class DRNPITimerTimeline {
public:
    static DRNPITimerTimeline* hosted();
    virtual ~DRNPITimerTimeline() = default;

    // Due `seconds` after the timeline's now; a timer scheduled again keeps only the new time.
    virtual void schedule(const std::shared_ptr<DRNPITimer>& timer, double seconds);
    virtual void cancel(const DRNPITimer* timer);
    // Moves now forward and fires what came due; how many fired.
    virtual int64_t advance(double seconds);
    virtual double now() const;

private:
    struct Entry {
        std::weak_ptr<DRNPITimer> timer;
        const DRNPITimer* key;
        double due;
        uint64_t order;
    };

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    double now_ = 0;
    uint64_t nextOrder_ = 0;
};
