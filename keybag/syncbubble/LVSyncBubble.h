#pragma once

#include "keybag/sessions/LVUserSessionTable.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// Sync bubbles: a background user's sandbox home, volume, keybag with sync bag and persona,
// set up so that the sync-bubble daemon can run the user's sync services, and the services
// each session keeps for it. Everything runs on the user-session queue.
namespace lockvaultd {

// Boot arguments read here.
inline constexpr const char* kLVStopAutoBubbleLaunchBootArg = "stop_auto_bubblelaunch";
inline constexpr const char* kLVBubbleLaunchDelayBootArg = "bubblelaunch_delay=";
inline constexpr int kLVDefaultBubbleLaunchDelay = 120; // seconds

// What the user-switch server and the session lifecycle supply. Until set: no bubble-pop
// holders, no switch in progress, nobody told of a popped bubble, the sandbox home always
// accepted, personas through the service manager, the user volume through its own code.
struct LVSyncBubbleHooks {
    bool (*anyBubblePopClients)() = nullptr;
    bool (*inLogoutProcess)() = nullptr;
    void (*broadcastBubbleDidPop)() = nullptr;
    bool (*setSandboxHomedir)(int32_t uid, const std::string& home, int flag) = nullptr;
    void (*removeSandboxHomedir)(int32_t uid) = nullptr;
    // 0 or an error.
    int (*createPersona)(int32_t uid) = nullptr;
    int (*destroyPersona)(int32_t uid, int notify) = nullptr;
    bool (*mountUserVolume)(platform::Dictionary& record) = nullptr;
    bool (*unmountUserVolume)(platform::Dictionary& record, uint32_t flags) = nullptr;
};
void lv_set_sync_bubble_hooks(const LVSyncBubbleHooks& hooks);
const LVSyncBubbleHooks& lv_sync_bubble_hooks();

// Sync services of a session.
void RegisterSyncServiceWithSession(const LVSessionRecord& record, const std::string& name);
void RegisterSyncService(const std::string& name); // the foreground session
void UnRegisterSyncServiceWithSession(const LVSessionRecord& record, const std::string& name);
void UnRegisterSyncService(const std::string& name);
void UnRegisterSyncServiceForUID(int32_t uid, const std::string& name);
// Hands the foreground user's final service list to the keychain before a switch.
void UpdateFinalSyncServiceKeychain();
std::optional<platform::Array> copySyncBootstrapServicesForUID(int32_t uid);
void setForegroundSyncTasks(const platform::Array& tasks);

// Starting and ending a bubble. load_syncdomain gives 0, -1 or the persona error;
// unload_syncdomain the persona destruction's result.
int load_syncdomain(int32_t uid);
int unload_syncdomain(int32_t uid, int notify);

// The autoload: schedules autoLoadSyncBubbleSessions on the user-session queue after the
// boot arguments' delay. Each call schedules its own run.
void startAutoLoadSyncBubbleSessions();
void autoLoadSyncBubbleSessions();

// Boot arguments ("kern.bootargs"): whether automatic bubbles are off, and their delay.
bool lv_stop_auto_bubble_launch();
int lv_bubble_launch_delay();

} // namespace lockvaultd
