#pragma once

#include <optional>
#include <sys/types.h>

// The kernel's CPU-usage monitor of a process. Nothing here watches CPU time; the switch is
// kept as state of the own process so that callers and tests can see it.
namespace platform::cpumon {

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

} // namespace platform::cpumon
