#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

#include "platform/foundation/Result.h"

namespace platform {

// The watch as it leaves a restore: the top-level directories, the var/tmp/etc links, the
// user database and the system version. On an existing root it adds what is missing and
// leaves everything else as it is.
Status createFreshDeviceRoot(const std::string& hostRoot);

// What a program given hostRoot finds there. A restored device is a directory holding the
// system version record, the last thing a restore writes; programs check before they touch
// it. A root this user cannot look into is Unreadable: nothing can be made there either.
enum class DeviceRootState { Restored, Missing, NotRestored, Unreadable };
DeviceRootState deviceRootState(const std::string& hostRoot);
bool isRestoredDeviceRoot(const std::string& hostRoot);
// The sentence a program says when its root is not one, naming the root and the way out.
std::string notRestoredDeviceRootSentence(const std::string& hostRoot);

// What a reboot does to the root: empties /private/var/run and drops the simulated kernel's
// volatile state (/.sim/volatile), counts the boot and starts a new boot session.
// Everything else survives.
Status simulateBoot(const std::string& hostRoot);

// Boots so far (0 before the first) and the current boot session's UUID (empty before it).
int64_t bootCount(const std::string& hostRoot);
std::string bootSessionUuid(const std::string& hostRoot);

// The home directory (a device path) of uid in the root's /private/etc/passwd.
std::optional<std::string> homeDirectoryOfUser(const std::string& hostRoot, uid_t uid);

// A listing of the root's directories down to depth 3, links shown as "var -> private/var".
std::string describeDeviceRoot(const std::string& hostRoot);

} // namespace platform
