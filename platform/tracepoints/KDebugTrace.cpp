/*
 * Keeps the latest trace calls in one process-wide queue, with one mutex guarding both writing and
 * reading.
 */
#include "platform/tracepoints/KDebugTrace.h"

#include <deque>
#include <mutex>

namespace platform::tracepoints {

static std::mutex& recordMutex() {
    // Never freed, so a trace call made while the process's statics are being destroyed still
    // finds it.
    static auto* m = new std::mutex;
    return *m;
}

static std::deque<TracePoint>& record() {
    static auto* r = new std::deque<TracePoint>;
    return *r;
}

std::vector<TracePoint> recordedTracePoints() {
    std::lock_guard lock(recordMutex());
    return {record().begin(), record().end()};
}

void clearRecordedTracePoints() {
    std::lock_guard lock(recordMutex());
    record().clear();
}

} // namespace platform::tracepoints

int kdebug_trace(uint32_t code, uint64_t arg1, uint64_t arg2, uint64_t arg3, uint64_t arg4) {
    using namespace platform::tracepoints;
    std::lock_guard lock(recordMutex());
    // Drops the oldest first, so the 4097th call pushes out the first.
    if (record().size() == kMaxRecorded)
        record().pop_front();
    record().push_back(TracePoint{code, {arg1, arg2, arg3, arg4}});
    return 0;
}
