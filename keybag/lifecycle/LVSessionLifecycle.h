#pragma once

#include "keybag/sessions/LVUserSessionTable.h"
#include "keybag/syncbubble/LVSyncBubble.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// A user session's life across boots: the boot session chosen at early boot, the switch to
// another user (which ends in a userspace reboot, see LVUserSwitchNow.h), the login and
// logout stamps, the sandbox's view of the user's home and the background-network setting.
// Everything runs on the user-session queue or in the single-threaded early-boot pass.
namespace lockvaultd {

struct LVSessionLifecycleState {
    // Read from nextsession.kb at early boot or set by the last step of a switch; -1: none.
    int32_t nextSessionUID = -1;
    // In front when nextsession.kb was written; after the early-boot set-up, the boot uid.
    int32_t bootForegroundUID = -1;
};
LVSessionLifecycleState& lv_session_lifecycle_state();

// The early-boot session set-up and the daemon's session reload; false when there are no
// sessions (a single-user device) or the boot session could not be set up.
bool setupUserSessionEarlyBoot(const LVUserSessionVolumeEnvironment& volumes);
bool setupUserSessionStart(const LVUserSessionVolumeEnvironment& volumes,
                           const LVSyncBubbleEnvironment& bubbles);

// The file system's redirect of the data volume's home, as the simulated file system keeps
// it: an extended attribute of "/private/var/" holding the home's device path.
inline constexpr const char* kLVHomeRedirectAttribute = "user.velbin.homeredirect";
inline constexpr const char* kLVPlatformHome = "/private/var/mobile";
inline constexpr const char* kLVOldPlatformHome = "/private/var/OLDmobile";
inline constexpr const char* kLVDeletedHomes = "/private/var/DELETED";

// The sandbox's record of a uid's home and "<home>/tmp"; `flag` 1 when the device is booted
// into the user, 0 for a sync bubble.
bool Sandbox_set_homedir(int32_t uid, const std::string& homePath, uint32_t flag);
void Sandbox_remove_homedir(int32_t uid);

// The sysctl "net.inet.tcp.recvbg".
bool setupBackgroundNetworkInteface(int32_t value);

// -1 queries the maximum; 1 up to the maximum becomes it (saved); anything else is -1. Enters
// the user-session queue itself, so never call it from there.
int32_t limitNumberofUserSession(int32_t count);

// The user-switch server's `switchToUser:`, which a prepared switch is handed to.
using LVSwitchToUser = std::function<void(const LVSessionRecord& record)>;

// Prepares a switch to the session the request names (made without a passcode when there is
// none) and hands it to `handOver`. False when no record could be found or made. Making a
// session may remove another, whose bubble ends through `bubbles`.
bool switchUserSession(const LVSyncBubbleEnvironment& bubbles, const LVSwitchToUser& handOver,
                       const platform::Dictionary& request,
                       const std::optional<platform::Data>& opaque);
void switchToUserSessionNoUID(const LVSyncBubbleEnvironment& bubbles,
                              const LVSwitchToUser& handOver, const platform::Dictionary& request,
                              const std::optional<platform::Data>& opaque);
void switchToLoginUISession(const LVSyncBubbleEnvironment& bubbles, const LVSwitchToUser& handOver);
// The login-window switch of the keybag service: 0 once handed over, -1 when the login
// window cannot be had. Enters the user-session queue itself.
int userSessionSwitchToSigninPane(const LVSwitchToUser& handOver);

void recordLogoutStartTime();
// The user-switch server's loginComplete.
void recordLoginCompleteTime();

// The internal-build boot trace: "<name>_NNN" under "/var/root/", the first NNN from 001 to
// 014 not taken yet; empty when all are. `name` is the login window's name or "user%d".
std::string lv_boot_trace_file(const std::string& name);
// Seconds asked for by "collect_boot_trace=%d" in the boot arguments, 0 when none.
int32_t lv_boot_trace_seconds(const std::string& bootArgs);

} // namespace lockvaultd
