#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Kernel trace points. There is no kernel trace buffer here: each call is kept in a
// process-wide record that tests read, bounded so a long-running process does not grow.
int kdebug_trace(uint32_t code, uint64_t arg1, uint64_t arg2, uint64_t arg3, uint64_t arg4);

namespace platform::tracepoints {

struct TracePoint {
    uint32_t code;
    uint64_t args[4];
};

// The most recent calls, oldest first (at most kMaxRecorded).
inline constexpr size_t kMaxRecorded = 4096;
std::vector<TracePoint> recordedTracePoints();
void clearRecordedTracePoints();

} // namespace platform::tracepoints
