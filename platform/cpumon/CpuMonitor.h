#pragma once

#include <sys/types.h>

// The kernel's CPU-usage monitor of a process. Nothing here watches CPU time; the switch is
// kept as state of the own process so that callers and tests can see it.
namespace platform::cpumon {

// Switch the own process's monitor off, or back to its defaults (on). 0, or -1 with errno:
// ESRCH for any other process.
int proc_disable_cpumon(pid_t pid);
int proc_set_cpumon_defaults(pid_t pid);

// Whether the own process's monitor is switched off now.
bool cpuMonitorDisabled();

} // namespace platform::cpumon
