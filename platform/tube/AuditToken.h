#pragma once

#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace platform::tube {

class ProcessImages;

// Who the kernel says a peer is, in a fixed layout of eight unsigned 32-bit words:
//   0 auid        audit user id (/proc/<pid>/loginuid; 0xFFFFFFFF when unset)
//   1 euid        effective user id (SO_PEERCRED)
//   2 egid        effective group id (SO_PEERCRED)
//   3 ruid        real user id (/proc/<pid>/status)
//   4 rgid        real group id (/proc/<pid>/status)
//   5 pid         process id (SO_PEERCRED)
//   6 asid        session id (getsid)
//   7 pidversion  the version of the image the process runs, as simkernel tracks it (new
//                 with every fork and exec, so a reused pid or an exec gives another token);
//                 where nothing is tracked, the process's start time in clock ticks, low 32
//                 bits, which at least tells a reused pid apart
// As data it is 32 bytes, each word little-endian, in that order.
struct AuditToken {
    enum Word { kAuid, kEuid, kEgid, kRuid, kRgid, kPid, kAsid, kPidVersion };
    static constexpr size_t kBytes = 32;

    std::array<uint32_t, 8> words{};

    uint32_t auid() const { return words[kAuid]; }
    uint32_t euid() const { return words[kEuid]; }
    uint32_t egid() const { return words[kEgid]; }
    uint32_t ruid() const { return words[kRuid]; }
    uint32_t rgid() const { return words[kRgid]; }
    pid_t pid() const { return pid_t(words[kPid]); }
    uint32_t asid() const { return words[kAsid]; }
    uint32_t pidVersion() const { return words[kPidVersion]; }

    Data toData() const;
    static std::optional<AuditToken> fromData(const Data& data);

    // The token of a live process, credentials as the socket reported them; what /proc no
    // longer shows (the process is gone) reads as the effective ids and 0.
    static AuditToken forProcess(pid_t pid, uid_t euid, gid_t egid,
                                 const ProcessImages* images = nullptr);
    // Field 22 of /proc/<pid>/stat (clock ticks since boot); 0 when the process is gone.
    static uint64_t startTimeOf(pid_t pid);

    bool operator==(const AuditToken&) const = default;
};

} // namespace platform::tube
