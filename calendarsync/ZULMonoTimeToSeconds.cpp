#include "calendarsync/ZULMonoTimeToSeconds.h"

namespace {

struct TickRatio {
    uint32_t numer, denom;
};

// The monotonic clock counts in ns already.
TickRatio tickRatio() {
    static const TickRatio ratio{1, 1};
    return ratio;
}

} // namespace

double ZULMonoTimeToSeconds(uint64_t ticks) {
    TickRatio ratio = tickRatio();
    return double(ticks) * ratio.numer / ratio.denom / 1e9;
}
