#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// The code-signing status of a process, as the kernel keeps it.
namespace platform::codesign {

inline constexpr unsigned int kCsOpsStatus = 0;
// The file offset of the executable's XO slice (a 64-bit result).
inline constexpr unsigned int kCsOpsTextOffset = 6;
// The kernel enforces signatures for the process.
inline constexpr uint32_t kCsStatusEnforcement = 0x1000;
// The process runs a binary signed as part of the platform.
inline constexpr uint32_t kCsStatusPlatformBinary = 0x04000000;
// The boot argument that switches enforcement off for the device ("kern.bootargs").
inline constexpr const char* kCsEnforcementOffBootArgument = "velbin_cs_enforcement=0";

// `csops` of a process (0: the own one).
// - kCsOpsStatus: a 32-bit word of flags into useraddr. Enforcement is on unless the boot
//   arguments hold kCsEnforcementOffBootArgument; the platform-binary flag comes from the
//   verified signature of the process's executable, while the process runs nothing else
//   (see ProcessCode).
// - kCsOpsTextOffset: the 64-bit file offset of the XO slice the signature records.
// 0, or -1 with errno: ESRCH for no such process, EINVAL for another operation or a buffer of
// the wrong size, EIO when the kernel cannot be reached, ENOEXEC when the executable has no
// verified signature (or, for the text offset, no XO slice).
int csops(pid_t pid, unsigned int ops, void* useraddr, size_t usersize);

} // namespace platform::codesign
