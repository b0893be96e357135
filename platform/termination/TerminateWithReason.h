#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Ending another process with a stated reason. The watch's kernel would end it and file the
// reason in its crash report; here every call is recorded, in order, under the device root
// (volatile, gone at a boot), and only processes a test has marked are really killed.
namespace platform::termination {

inline constexpr const char* kReasonRecordPath = "/.sim/volatile/termination/reasons.plist";
inline constexpr const char* kKillablePath = "/.sim/volatile/termination/killable.plist";

// 0, or -1 with errno ESRCH when there is no such process (recorded all the same).
int terminate_with_reason(pid_t pid, uint32_t reasonNamespace, uint64_t reasonCode,
                          const char* reasonString, uint64_t reasonFlags);

struct TerminationReasonRecord {
    pid_t pid = 0;
    uint32_t reasonNamespace = 0;
    uint64_t code = 0;
    std::string reason;
    uint64_t flags = 0;
    bool killed = false;

    bool operator==(const TerminationReasonRecord&) const = default;
};
std::vector<TerminationReasonRecord> recordedTerminations();

// Lets terminate_with_reason really kill this process (told apart from a later one of the
// same pid by its start time).
bool markKillable(pid_t pid);

} // namespace platform::termination
