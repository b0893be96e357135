/*
 * Keeps the switch and the limit of the calling process in memory and appends limit changes to a
 * file shared between processes. The setters first turn away other pids through ownProcess.
 * recordLimit runs while gParamsMutex is held, so the log follows the order in which this
 * process's threads changed the limit.
 */
#include "platform/cpumon/CpuMonitor.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/RecordFile.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace platform::cpumon {

// Atomic because it is read and written without gParamsMutex.
static std::atomic<bool> gDisabled{false};
static std::mutex gParamsMutex;
static std::optional<CpuMonitorParams> gParams;

static platform::RecordFile stateLog() {
    std::string path = platform::DevicePath(kStateLogPath);
    return platform::RecordFile(path, path + ".lock", 0644,
                                platform::RecordFile::Durability::Volatile);
}

// Without a limit the entry holds only "Pid", which the reader takes as a return to the defaults.
// Setting 50 over 60 and then the defaults leaves {Pid, 50, 60} followed by {Pid}.
static void recordLimit(const std::optional<CpuMonitorParams>& limit) {
    platform::Dictionary entry{{"Pid", int64_t(::getpid())}};
    if (limit) {
        entry["Percentage"] = int64_t(limit->percentage);
        entry["Interval"] = int64_t(limit->interval);
    }
    stateLog().update([&](platform::Value& changes) {
        // A log that is not yet an array, as on first use, is started afresh.
        if (!changes.isArray())
            changes = platform::Array{};
        changes.asArray().push_back(entry);
        return true;
    });
}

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
    // Only a dropped limit is a change of the log: the switch alone is not.
    if (gParams)
        recordLimit(std::nullopt);
    gParams.reset();
    return 0;
}

int proc_set_cpumon_params(pid_t pid, int percentage, int interval) {
    if (!ownProcess(pid))
        return -1;
    // Checked before the lock and the log, so a refused call leaves the previous limit in force.
    // Both 1 and 100 are accepted.
    if (percentage < 1 || percentage > 100 || interval < 1) {
        errno = EINVAL;
        return -1;
    }
    std::lock_guard guard(gParamsMutex);
    gParams = CpuMonitorParams{percentage, interval};
    // There is no comparison with the old limit, so setting the same one twice logs two entries.
    recordLimit(gParams);
    return 0;
}

std::optional<CpuMonitorParams> cpuMonitorParams() {
    std::lock_guard guard(gParamsMutex);
    return gParams;
}

bool cpuMonitorDisabled() {
    return gDisabled.load();
}

std::vector<CpuMonitorLimitChange> recordedCpuMonitorLimitChanges() {
    std::vector<CpuMonitorLimitChange> changes;
    platform::Value log = stateLog().read();
    if (!log.isArray())
        return changes;
    for (const platform::Value& entry : log.asArray()) {
        if (!entry.isDictionary())
            continue;
        const platform::Dictionary& fields = entry.asDictionary();
        CpuMonitorLimitChange change{pid_t(platform::getOr<int64_t>(fields, "Pid", 0)), {}};
        auto percentage = platform::get<int64_t>(fields, "Percentage");
        auto interval = platform::get<int64_t>(fields, "Interval");
        // Both numbers are needed; an entry with just one is reported as having no limit.
        if (percentage && interval)
            change.limit = CpuMonitorParams{int(*percentage), int(*interval)};
        changes.push_back(change);
    }
    return changes;
}

} // namespace platform::cpumon
