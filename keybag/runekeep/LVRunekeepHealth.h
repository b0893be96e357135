#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>

namespace platform::svcmgr {
class Activity;
}

// The secure element's health record: the daily preflight results kept in a file, the
// activity that collects them, and the evaluation that lets the key store trust the element.
namespace lockvaultd {

inline constexpr const char* kRunekeepHealthPath = "/var/root/.qlv_runekeep_health";
inline constexpr const char* kRunekeepHealthVersion = "_DVERS";
inline constexpr const char* kRunekeepHealthTime = "_DTIME";
inline constexpr const char* kRunekeepHealthData = "_DDATA";
inline constexpr const char* kRunekeepHealthFail = "_DFAIL";
inline constexpr int64_t kRunekeepHealthCurrentVersion = 4;
inline constexpr size_t kRunekeepHealthEntries = 14;
inline constexpr int64_t kRunekeepHealthSpacing = 86400;

inline constexpr const char* kRunekeepHealthActivity =
    "com.velbin.mobile.lockvaultd.runekeep-health";
inline constexpr const char* kRunekeepManagedPreferencesPath =
    "/Library/Managed Preferences/mobile/.GlobalPreferences.plist";
inline constexpr const char* kRunekeepSkipHealthCheckKey = "GriddlerSkipHealthCheck";
inline constexpr const char* kRunekeepCountVariable = "runekeep-count";
inline constexpr const char* kRunekeepDebugVariable = "runekeep-debug";

// The health file when it is valid (version 4, numbers only), else none.
std::optional<platform::Dictionary> runekeep_load_health_plist();
void collect_runekeep_health_data();
// Of the dictionary, or of the health file when none is given.
void runekeep_evaluate_health_plist(const platform::Dictionary* plist);
bool RunekeepSkipHealthCheck(const platform::Dictionary* managedPreferences);
// The key store's healthy indicator; its code.
uint32_t runekeep_set_healthy();

// Start-up, synchronously on the secure-element queue: the managed-preferences skip and the
// debug flags from the boot variable.
void runekeep_startup_init();
// The pre-warm after start-up, then the health evaluation.
void runekeep_prewarm_and_evaluate();
void runekeep_health_activity(platform::svcmgr::Activity& activity);
// The activity's states: criteria at check-in (unless it has some), the report and the
// collection when it runs.
void runekeep_health_check_in(platform::svcmgr::Activity& activity);
void runekeep_health_run();

// The daemon's start of the secure element: initialisation, the health activity, pre-warming.
void startRunekeep();
// Message 44: a recovery completed with `status`.
void handle_recovery_completion(int32_t status);

// The number of completed recoveries in "runekeep-count" (0 when missing or unparsable).
uint32_t runekeep_recovery_count();

} // namespace lockvaultd
