#include "platform/cpumon/CpuMonitor.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace platform::cpumon {

static std::atomic<bool> gDisabled{false};

static bool ownProcess(pid_t pid) {
    if (pid == ::getpid())
        return true;
    errno = ESRCH;
    return false;
}

int proc_disable_cpumon(pid_t pid) {
    if (!ownProcess(pid))
        return -1;
    gDisabled.store(true);
    return 0;
}

int proc_set_cpumon_defaults(pid_t pid) {
    if (!ownProcess(pid))
        return -1;
    gDisabled.store(false);
    return 0;
}

bool cpuMonitorDisabled() {
    return gDisabled.load();
}

} // namespace platform::cpumon
