#pragma once

#include <sys/types.h>

// The CPU-usage monitor switch of this process. Nothing watches CPU use here, so the switch
// is state that tests read.
namespace installhelper {

void ZEDisableCPUMonitor(pid_t pid);
void ZESetCPUMonitorDefaults(pid_t pid);
// Whether the monitor of this process is off.
bool ZECPUMonitorIsDisabled();

} // namespace installhelper
