// The manual clock the plug-in's timers count on in these tests, found as a host's would be.
#include "platform/homescreen/DRNPITimerTimeline.h"

extern "C" __attribute__((visibility("default"))) void* velbin_homescreen_timer_timeline() {
    static auto* timeline = new DRNPITimerTimeline;
    return timeline;
}
