#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::svcmgr::protocol {

// Where svcmgr keeps its files, as device paths.
inline constexpr const char* kSocketDevicePath = "/private/var/run/svcmgr.sock";
inline constexpr const char* kPidFileDevicePath = "/private/var/run/svcmgr.pid";
inline constexpr const char* kTubeDirectoryDevicePath = "/private/var/run/tube";
inline constexpr const char* kLogDirectoryDevicePath = "/private/var/logs/svcmgr";
inline constexpr const char* kDefinitionsDevicePath = "/System/Library/ServiceDefinitions";
// One file a boot task that has run this boot; the runtime directory goes with each boot.
inline constexpr const char* kBootTasksDoneDevicePath = "/private/var/run/svcmgr-boot-tasks";

// Keys of the dictionaries that travel between svcmgr and its clients.
inline constexpr const char* kOpKey = "op";
inline constexpr const char* kSeqKey = "seq"; // absent or 0: no reply wanted
inline constexpr const char* kStatusKey = "status";
inline constexpr const char* kErrorKey = "error";
inline constexpr const char* kLabelKey = "label";
inline constexpr const char* kNameKey = "name";
inline constexpr const char* kStreamKey = "stream";
inline constexpr const char* kEventKey = "event";
inline constexpr const char* kCriteriaKey = "criteria";
inline constexpr const char* kCheckInKey = "checkIn";
inline constexpr const char* kStateKey = "state";
inline constexpr const char* kValueKey = "value";
inline constexpr const char* kUidKey = "uid";
inline constexpr const char* kFlagsKey = "flags";
inline constexpr const char* kServicesKey = "services";
inline constexpr const char* kActivitiesKey = "activities";
inline constexpr const char* kPersonasKey = "personas";
inline constexpr const char* kRebootsKey = "reboots";
inline constexpr const char* kExternalRemovalsKey = "externalRemovals";

// Keys of a service's entry in the "list" reply.
inline constexpr const char* kListLabelKey = "Identifier";
inline constexpr const char* kListStateKey = "State"; // "running", "waiting", "backoff", "off"
inline constexpr const char* kListPidKey = "PID";
inline constexpr const char* kListStartCountKey = "StartCount";
inline constexpr const char* kListLastExitCodeKey = "LastExitCode";
inline constexpr const char* kListLastExitSignalKey = "LastExitSignal";
inline constexpr const char* kListRestartDelaysKey = "RestartDelays"; // seconds, unscaled
inline constexpr const char* kListServicesKey = "Services";

// Keys of an activity's entry in the "list-activities" reply.
inline constexpr const char* kActivityLabelKey = "Identifier";
inline constexpr const char* kActivityNameKey = "Name";
inline constexpr const char* kActivityStateKey = "State";
inline constexpr const char* kActivityCriteriaKey = "Criteria";
inline constexpr const char* kActivityRunCountKey = "RunCount";
inline constexpr const char* kActivityHistoryKey = "History"; // the states it went through

enum class Op {
    // A daemon to svcmgr.
    CheckInStream,
    RegisterActivity,
    CheckedIn,
    SetCriteria,
    SetState,
    CreatePersona,
    DestroyPersona,
    Reboot,
    // svcmgr to a daemon.
    CheckInActivity,
    Event,
    RunActivity,
    DeferAnswer,
    Reply,
    // Tools and tests to svcmgr.
    List,
    ListActivities,
    Fire,
    ScriptDefer,
    Records,
    Stop,
    Shutdown,
    // A system daemon to svcmgr: end a plug-in's running service (name: its identifier,
    // value: its version): the job of that label whose program is inside a plug-in bundle
    // (".appex"). 0 when one was ended, ESRCH when none runs.
    RemoveExternalService,
};

struct OpName {
    Op op;
    const char* name;
};

inline constexpr OpName kOpNames[] = {
    {Op::CheckInStream, "checkin-stream"},
    {Op::RegisterActivity, "activity-register"},
    {Op::CheckedIn, "activity-checked-in"},
    {Op::SetCriteria, "activity-set-criteria"},
    {Op::SetState, "activity-set-state"},
    {Op::CreatePersona, "persona-create"},
    {Op::DestroyPersona, "persona-destroy"},
    {Op::Reboot, "userspace-reboot"},
    {Op::CheckInActivity, "activity-check-in"},
    {Op::Event, "event"},
    {Op::RunActivity, "activity-run"},
    {Op::DeferAnswer, "activity-defer-answer"},
    {Op::Reply, "reply"},
    {Op::List, "list"},
    {Op::ListActivities, "list-activities"},
    {Op::Fire, "fire"},
    {Op::ScriptDefer, "script-defer"},
    {Op::Records, "records"},
    {Op::Stop, "stop"},
    {Op::Shutdown, "shutdown"},
    {Op::RemoveExternalService, "external-service-remove"},
};

constexpr const char* opName(Op op) {
    for (const auto& row : kOpNames)
        if (row.op == op)
            return row.name;
    return "";
}

constexpr std::optional<Op> opFromName(std::string_view name) {
    for (const auto& row : kOpNames)
        if (name == row.name)
            return row.op;
    return std::nullopt;
}

// The socket of a service name, and svcmgr's own files, under the current device root.
std::string serviceSocketPath(const std::string& serviceName);
std::string svcmgrSocketPath();
std::string pidFilePath();
std::string logPathOf(const std::string& label);
std::string bootTaskDonePathOf(const std::string& label);

} // namespace platform::svcmgr::protocol
