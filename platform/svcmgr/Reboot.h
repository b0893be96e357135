#pragma once

#include <cstdint>

namespace platform::svcmgr {

// The flags of a userspace reboot request.
inline constexpr uint64_t kRebootUserspace = 0x20000000;

// svcmgr answers, then ends every daemon it runs and exits with
// kUserspaceRebootExitStatus; whatever started svcmgr (the test harness) boots the root
// again. 0 when svcmgr took the request, an errno value when it cannot be reached.
int requestUserspaceReboot(uint64_t flags);

// svcmgr's exit status after a userspace reboot request.
inline constexpr int kUserspaceRebootExitStatus = 75;

} // namespace platform::svcmgr
