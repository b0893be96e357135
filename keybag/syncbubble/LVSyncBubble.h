#pragma once

#include "keybag/sessions/LVUserSessionTable.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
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

// What a bubble asks of the user-switch server and the platform. The daemon's start-up builds
// it (tests build their own); every member is needed, an empty one stops the start-up.
struct LVSyncBubbleEnvironment {
    std::function<bool()> anyBubblePopClients;
    std::function<bool()> inLogoutProcess;
    std::function<void()> broadcastBubbleDidPop;
    std::function<bool(int32_t uid, const std::string& home, int flag)> setSandboxHomedir;
    std::function<void(int32_t uid)> removeSandboxHomedir;
    // 0 or an error.
    std::function<int(int32_t uid)> createPersona;
    std::function<int(int32_t uid, int notify)> destroyPersona;
    std::function<bool(platform::Dictionary& record)> mountUserVolume;
    std::function<bool(platform::Dictionary& record, uint32_t flags)> unmountUserVolume;
};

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
int load_syncdomain(const LVSyncBubbleEnvironment& env, int32_t uid);
int unload_syncdomain(const LVSyncBubbleEnvironment& env, int32_t uid, int notify);

// The autoload: schedules autoLoadSyncBubbleSessions on the user-session queue after the
// boot arguments' delay. Each call schedules its own run; `env` outlives the run.
void startAutoLoadSyncBubbleSessions(const LVSyncBubbleEnvironment& env);
void autoLoadSyncBubbleSessions(const LVSyncBubbleEnvironment& env);

// Boot arguments ("kern.bootargs"): whether automatic bubbles are off, and their delay.
bool lv_stop_auto_bubble_launch();
int lv_bubble_launch_delay();

} // namespace lockvaultd
