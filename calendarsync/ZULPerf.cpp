/*
 * Samples the process's wall time, CPU time and unshared resident memory, and subtracts an earlier
 * sample to give the cost of the work between. A failed CPU reading means no sample at all, while
 * a failed memory reading counts as 0.
 */
#include "calendarsync/ZULPerf.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The monotonic clock counts in ns already: numerator and denominator 1.
constexpr uint64_t kTickNumerator = 1;
constexpr uint64_t kTickDenominator = 1;

std::mutex probeMutex;
ZULPerf::MemoryProbe probe;

} // namespace

// Nanoseconds per tick in fixed point with 8 fraction bits: a ratio of 1/1 gives 256, which
// wallTime() divides out again.
static uint64_t tickFactor() {
    static const uint64_t factor =
        kTickDenominator == 0 ? 0 : kTickNumerator * 256 / kTickDenominator;
    return factor;
}

static std::optional<int64_t> cpuNanoseconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return std::nullopt;
    // 1 s and 500 µs become 1,000,500,000 ns.
    auto ns = [](const timeval& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_usec * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// Resident pages that are not shared with another mapping.
static std::optional<int64_t> procDirtyMemory() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0, shared = 0;
    if (!(statm >> size >> resident >> shared))
        return std::nullopt;
    // statm counts in pages: 500 resident and 200 shared at 4096 bytes give 1,228,800.
    return int64_t(resident - shared) * sysconf(_SC_PAGESIZE);
}

static std::optional<int64_t> readDirtyMemory() {
    // The probe runs with the lock held, so it must not call dirtyMemory() or set another probe.
    std::lock_guard lock(probeMutex);
    return probe ? probe() : procDirtyMemory();
}

void ZULPerf::setMemoryProbeForTesting(MemoryProbe replacement) {
    std::lock_guard lock(probeMutex);
    probe = std::move(replacement);
}

int64_t ZULPerf::wallTime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 128 bits wide because ticks times 256 would overflow 64 bits after 2^56 ns, about 834 days.
    unsigned __int128 ticks = uint64_t(now.tv_sec) * 1'000'000'000ULL + uint64_t(now.tv_nsec);
    return int64_t(ticks * tickFactor() / 256);
}

int64_t ZULPerf::cpuTime() {
    return cpuNanoseconds().value_or(0);
}

int64_t ZULPerf::dirtyMemory() {
    return readDirtyMemory().value_or(0);
}

std::optional<ZULPerf> ZULPerf::now() {
    auto cpu = cpuNanoseconds();
    if (!cpu)
        return std::nullopt;
    int64_t dmem = dirtyMemory();
    return ZULPerf(wallTime(), *cpu, dmem);
}

// The memory difference is negative when usage has dropped since the earlier sample.
std::optional<ZULPerf> ZULPerf::nowMinusPrevious(const ZULPerf& previous) {
    auto current = now();
    if (!current)
        return std::nullopt;
    return ZULPerf(current->wall_ - previous.wall_, current->cpu_ - previous.cpu_,
                   current->dmem_ - previous.dmem_);
}

std::string ZULPerf::description() const {
    char text[128];
    std::snprintf(text, sizeof text, "<ZULPerf:%p cpu=%lld, wall=%lld, dmem=%lld>",
                  static_cast<const void*>(this), static_cast<long long>(cpu_),
                  static_cast<long long>(wall_), static_cast<long long>(dmem_));
    return text;
}
