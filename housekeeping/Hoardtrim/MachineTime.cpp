#include "housekeeping/Hoardtrim/MachineTime.h"

#include "housekeeping/Hoardtrim/HTPurgeLog.h"

#include <mutex>
#include <time.h>

namespace hoardtrim {

namespace {

// Numerator over denominator of the time base; 0 when it could not be read.
double timeBaseRatio() {
    static std::once_flag once;
    static double ratio = 0;
    std::call_once(once, [] {
        struct timespec resolution {};
        if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) {
            purgeLog().error("Failed to get timebase info\n");
            return;
        }
        ratio = 1.0;
    });
    return ratio;
}

} // namespace

uint64_t machineTime() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

double elapsedNs(uint64_t start, uint64_t end) {
    return (double(end) - double(start)) * timeBaseRatio();
}

double elapsedSeconds(uint64_t start, uint64_t end) {
    return elapsedNs(start, end) / 1e9;
}

} // namespace hoardtrim
