#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// The code-signing status of the own process, as the kernel keeps it.
namespace platform::codesign {

inline constexpr unsigned int kCsOpsStatus = 0;
// The kernel enforces signatures for the process.
inline constexpr uint32_t kCsStatusEnforcement = 0x1000;
// The boot argument that switches enforcement off for the device ("kern.bootargs").
inline constexpr const char* kCsEnforcementOffBootArgument = "velbin_cs_enforcement=0";

// `csops` for the status operation: a 32-bit word of flags into useraddr. Enforcement is on
// unless the boot arguments hold kCsEnforcementOffBootArgument. 0, or -1 with errno: ESRCH
// for another process, EINVAL for another operation or a buffer of the wrong size, EIO when
// the kernel cannot be reached.
int csops(pid_t pid, unsigned int ops, void* useraddr, size_t usersize);

} // namespace platform::codesign
