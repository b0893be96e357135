#include "platform/cpumon/CpuMonitor.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace platform::cpumon {

static std::atomic<bool> gDisabled{false};
static std::mutex gParamsMutex;
static std::optional<CpuMonitorParams> gParams;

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
    std::lock_guard guard(gParamsMutex);
    gParams.reset();
    return 0;
}

int proc_set_cpumon_params(pid_t pid, int percentage, int interval) {
    if (!ownProcess(pid))
        return -1;
    if (percentage < 1 || percentage > 100 || interval < 1) {
        errno = EINVAL;
        return -1;
    }
    std::lock_guard guard(gParamsMutex);
    gParams = CpuMonitorParams{percentage, interval};
    return 0;
}

std::optional<CpuMonitorParams> cpuMonitorParams() {
    std::lock_guard guard(gParamsMutex);
    return gParams;
}

bool cpuMonitorDisabled() {
    return gDisabled.load();
}

} // namespace platform::cpumon
