/*
 * Keeps one atomic flag for the whole process, which starts as false; both setters ignore a pid
 * other than the process's own.
 */
#include "installhelper/utilities/ZECPUMonitor.h"

#include <atomic>
#include <unistd.h>

namespace installhelper {

static std::atomic<bool> gDisabled{false};

void ZEDisableCPUMonitor(pid_t pid) {
    if (pid == ::getpid())
        gDisabled.store(true);
}

void ZESetCPUMonitorDefaults(pid_t pid) {
    if (pid == ::getpid())
        gDisabled.store(false);
}

bool ZECPUMonitorIsDisabled() {
    return gDisabled.load();
}

} // namespace installhelper
