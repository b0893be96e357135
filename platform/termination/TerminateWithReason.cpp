/*
 * Records requests to end a process and carries out only those aimed at a marked one. markKillable
 * stores a pid with its start time, terminate_with_reason looks that pair up before sending
 * SIGKILL, and recordedTerminations reads the requests back. Both lists live in property lists
 * under the device root, and the three public calls hold one mutex throughout while the helpers
 * expect it to be held.
 */
#include "platform/termination/TerminateWithReason.h"
#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/RecordFile.h"

#include <cerrno>
#include <fstream>
#include <mutex>
#include <signal.h>
#include <sstream>

namespace platform::termination {

namespace {

// Allocated once and never destroyed, so it can still be locked during static destruction.
std::mutex& recordMutex() {
    static auto* m = new std::mutex;
    return *m;
}

RecordFile recordFile(const char* devicePath) {
    std::string path = DevicePath(devicePath);
    return RecordFile(path, path + ".lock");
}

// Field 22 of /proc/<pid>/stat; 0 when the process is gone.
uint64_t startTimeOf(pid_t pid) {
    auto read = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat = read.ok() ? *read : std::string();
    // The command name in parentheses may itself contain spaces or ")", so parsing starts after
    // the last one: "71 (a) b) S 1 ..." continues at "S", which is field 3.
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Reads away fields 3 to 21, nineteen in all, leaving the stream at field 22. If the text ends
    // early, start stays 0.
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    uint64_t start = 0;
    fields >> start;
    return start;
}

bool isMarked(pid_t pid) {
    Value marks = recordFile(kKillablePath).read();
    if (!marks.isArray())
        return false;
    uint64_t start = startTimeOf(pid);
    for (const Value& mark : marks.asArray()) {
        const Value* p = mark.find("Pid");
        const Value* s = mark.find("StartTime");
        // Both values must agree, so a mark left by an earlier process does not expose a later one
        // that was given the same pid. A start time of 0 means the process could not be read and
        // never counts as marked.
        if (p && s && p->isInteger() && s->isInteger() && p->asInt() == pid && s->asUInt() == start)
            return start != 0;
    }
    return false;
}

void record(const TerminationReasonRecord& r) {
    recordFile(kReasonRecordPath).update([&](Value& events) {
        // A missing or malformed record is replaced by an empty array, so the new event still gets
        // stored.
        if (!events.isArray())
            events = Array{};
        events.asArray().push_back(Dictionary{{"Pid", int64_t(r.pid)},
                                              {"Namespace", uint64_t(r.reasonNamespace)},
                                              {"Code", r.code},
                                              {"Reason", r.reason},
                                              {"Flags", r.flags},
                                              {"Killed", r.killed}});
        return true;
    });
}

} // namespace

int terminate_with_reason(pid_t pid, uint32_t reasonNamespace, uint64_t reasonCode,
                          const char* reasonString, uint64_t reasonFlags) {
    std::lock_guard guard(recordMutex());
    TerminationReasonRecord r{pid, reasonNamespace, reasonCode, reasonString ? reasonString : "",
                              reasonFlags, false};
    // Signal 0 only probes. EPERM still proves the process exists, while zero and negative pids
    // are ruled out because kill would treat them as process groups.
    bool exists = pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
    if (exists && isMarked(pid))
        r.killed = ::kill(pid, SIGKILL) == 0;
    record(r);
    if (!exists) {
        // Set after record(), whose file work may change errno.
        errno = ESRCH;
        return -1;
    }
    // Success means the process existed, not that it was killed; the Killed entry tells that.
    return 0;
}

std::vector<TerminationReasonRecord> recordedTerminations() {
    std::lock_guard guard(recordMutex());
    std::vector<TerminationReasonRecord> out;
    Value events = recordFile(kReasonRecordPath).read();
    if (!events.isArray())
        return out;
    for (const Value& e : events.asArray()) {
        // Missing or wrongly typed entries read as 0, an empty string or false, so a damaged event
        // is still listed in its place.
        auto number = [&](const char* key) {
            const Value* v = e.find(key);
            return v && v->isInteger() ? v->asUInt() : 0;
        };
        const Value* reason = e.find("Reason");
        const Value* killed = e.find("Killed");
        out.push_back({pid_t(number("Pid")), uint32_t(number("Namespace")), number("Code"),
                       reason && reason->isString() ? reason->asString() : std::string(),
                       number("Flags"), killed && killed->isBool() && killed->asBool()});
    }
    return out;
}

bool markKillable(pid_t pid) {
    std::lock_guard guard(recordMutex());
    uint64_t start = startTimeOf(pid);
    // A process that is gone cannot be marked, which keeps start times of 0 out of the list.
    if (start == 0)
        return false;
    return recordFile(kKillablePath).update([&](Value& marks) {
        if (!marks.isArray())
            marks = Array{};
        marks.asArray().push_back(Dictionary{{"Pid", int64_t(pid)}, {"StartTime", start}});
        return true;
    });
}

} // namespace platform::termination
