#pragma once

#include <cstdint>

namespace platform::svcmgr {

// The flags of a userspace reboot request.
inline constexpr uint64_t kRebootUserspace = 0x20000000;

// Recorded by svcmgr; the test harness acts on it. 0 when recorded, an errno value when
// svcmgr cannot be reached.
int requestUserspaceReboot(uint64_t flags);

} // namespace platform::svcmgr
