#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// A snapshot of the process's wall time (ns, monotonic), CPU time (ns, user plus system) and
// dirty memory (bytes), or the difference of two.
class ZULPerf {
public:
    using MemoryProbe = std::function<std::optional<int64_t>()>;

    // Now, or nullopt when the process's resource usage cannot be read.
    static std::optional<ZULPerf> now();
    static std::optional<ZULPerf> nowMinusPrevious(const ZULPerf& previous);

    static int64_t wallTime();
    static int64_t cpuTime();
    static int64_t dirtyMemory();

    // Replaces the dirty-memory reading; an empty function restores the /proc one.
    static void setMemoryProbeForTesting(MemoryProbe probe);

    int64_t wall() const { return wall_; }
    int64_t cpu() const { return cpu_; }
    int64_t dmem() const { return dmem_; }
    std::string description() const;

private:
    ZULPerf(int64_t wall, int64_t cpu, int64_t dmem) : wall_(wall), cpu_(cpu), dmem_(dmem) {}

    int64_t wall_;
    int64_t cpu_;
    int64_t dmem_;
};
