#pragma once

#include <optional>
#include <sys/types.h>
#include <vector>

// The kernel's CPU-usage monitor of a process. Nothing here watches CPU time; the switch is
// kept as state of the own process so that callers and tests can see it, and each change of
// a limit also goes to a state log under the device root (volatile, gone at a boot), the
// record a kernel would hold of other processes.
namespace platform::cpumon {

inline constexpr const char* kStateLogPath = "/.sim/volatile/cpumon/limits.plist";

// Switch the own process's monitor off, or back to its defaults (on). 0, or -1 with errno:
// ESRCH for any other process.
int proc_disable_cpumon(pid_t pid);
int proc_set_cpumon_defaults(pid_t pid);

// Sets the own process's limit: percentage of one CPU over interval seconds. Only kept:
// the kernel's answer to an excess is a report, and no Linux limit reports without
// killing. 0, or -1 with errno: ESRCH for any other process, EINVAL for a percentage
// outside 1...100 or an interval below 1. proc_set_cpumon_defaults drops it.
int proc_set_cpumon_params(pid_t pid, int percentage, int interval);

// Whether the own process's monitor is switched off now.
bool cpuMonitorDisabled();

struct CpuMonitorParams {
    int percentage;
    int interval;
};
// The limit set last, none while the defaults apply.
std::optional<CpuMonitorParams> cpuMonitorParams();

// One entry of the log: the process and the limit it set, or none where it went back to the
// defaults from a limit.
struct CpuMonitorLimitChange {
    pid_t pid;
    std::optional<CpuMonitorParams> limit;
};
// Every process's limit changes, in order.
std::vector<CpuMonitorLimitChange> recordedCpuMonitorLimitChanges();

} // namespace platform::cpumon
