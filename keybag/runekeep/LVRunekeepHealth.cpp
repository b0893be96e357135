#include "keybag/runekeep/LVRunekeepHealth.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVBootVariables.h"
#include "keybag/front/LVPropertyListFiles.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "keybag/passcode/LVPersonaBagHandle.h"
#include "keybag/runekeep/LVRunekeepAccess.h"
#include "keybag/runekeep/LVRunekeepPreflight.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/svcmgr/Activity.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace lockvaultd {

namespace {

constexpr const char* kCollect = "collect_runekeep_health_data";
constexpr const char* kEvaluate = "runekeep_evaluate_health_plist";
constexpr const char* kActivityLog = "runekeep_health_activity";
constexpr int64_t kIntervalNormal = 43200;
constexpr int64_t kIntervalDebug = 30;

int64_t wallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               platform::Clock::wallNow().time_since_epoch())
        .count();
}

// The checks of the file in order, each with its line.
bool validVersion(const platform::Dictionary& d) {
    auto it = d.find(kRunekeepHealthVersion);
    if (it == d.end()) {
        forward_log(kCollect, "no version");
        return false;
    }
    if (!it->second.isInteger()) {
        forward_log(kCollect,
                    it->second.isNumber() ? "invalid version format" : "version is of wrong type");
        return false;
    }
    if (it->second.asInt() != kRunekeepHealthCurrentVersion) {
        forward_log(kCollect, "non-current version %d", int(it->second.asInt()));
        return false;
    }
    return true;
}

bool validTime(const platform::Dictionary& d) {
    auto it = d.find(kRunekeepHealthTime);
    if (it == d.end()) {
        forward_log(kCollect, "no timestamp in plist");
        return false;
    }
    if (!it->second.isNumber()) {
        forward_log(kCollect, "time stamp is of wrong type");
        return false;
    }
    if (!it->second.isInteger()) {
        forward_log(kCollect, "invalid timestamp");
        return false;
    }
    return true;
}

bool validData(const platform::Dictionary& d) {
    auto it = d.find(kRunekeepHealthData);
    if (it == d.end()) {
        forward_log(kCollect, "no data");
        return false;
    }
    if (!it->second.isArray()) {
        forward_log(kCollect, "data is of wrong type");
        return false;
    }
    for (const auto& entry : it->second.asArray()) {
        if (!entry.isInteger()) {
            forward_log(kCollect, "data inconsistent");
            return false;
        }
    }
    return true;
}

bool validFail(const platform::Dictionary& d) {
    auto it = d.find(kRunekeepHealthFail);
    if (it == d.end())
        return true;
    if (!it->second.isNumber()) {
        forward_log(kCollect, "fail indicator is of wrong type");
        return false;
    }
    if (!it->second.isInteger()) {
        forward_log(kCollect, "invalid fail indicator");
        return false;
    }
    return true;
}

bool readLockState(uint32_t* state) {
    return jpk_get_lock_state(persona_bag_handle(-1), state) == 0;
}

bool healthPrecondition() {
    uint32_t state = 0;
    if (!readLockState(&state)) {
        forward_log(kCollect, "no lock state");
        return false;
    }
    if (state & kJPKLockStateSEBound) {
        forward_log(kCollect, "can't preflight, already bound to SE");
        return false;
    }
    return true;
}

// At most one check a day unless debugging asks for more.
bool tooSoon(const platform::Dictionary& health) {
    if (RunekeepGetDebugFlags() & kRunekeepDebugFastHealth) {
        forward_log(kCollect, "skipping interval check");
        return false;
    }
    int64_t last = health.at(kRunekeepHealthTime).asInt();
    int64_t now = wallSeconds();
    std::time_t when = std::time_t(last);
    char text[64] = "";
    std::strftime(text, sizeof(text), "%F %T", std::gmtime(&when));
    forward_log(kCollect, "last entry ran = %s", text);
    if (now - last >= kRunekeepHealthSpacing)
        return false;
    forward_log(kCollect, "not enough time has passed since last check (last:%zd, now:%zd)",
                ssize_t(last), ssize_t(now));
    return true;
}

void record(platform::Dictionary& health, uint32_t code) {
    if (code != 0) {
        health[kRunekeepHealthFail] = platform::Value(uint64_t(code));
        forward_log(kCollect, "saved failure in plist");
    }
    platform::Value& data = health[kRunekeepHealthData];
    if (!data.isArray())
        data = platform::Value(platform::Array{});
    auto& entries = data.asArray();
    entries.push_back(platform::Value(uint64_t(code)));
    if (entries.size() > kRunekeepHealthEntries) {
        entries.erase(entries.begin());
        forward_log(kCollect, "at capacity, forgetting oldest data entry");
    }
    health[kRunekeepHealthTime] = platform::Value(int64_t(wallSeconds()));
    health[kRunekeepHealthVersion] = platform::Value(int64_t(kRunekeepHealthCurrentVersion));
}

} // namespace

void runekeep_health_check_in(platform::svcmgr::Activity& activity) {
    forward_log(kActivityLog, "Checking in for runekeep health");
    if (!activity.copyCriteria().empty()) {
        forward_log(kActivityLog, "activity criteria already set");
        return;
    }
    bool fast = RunekeepGetDebugFlags() & kRunekeepDebugFastHealth;
    activity.setCriteria({
        {platform::svcmgr::kActivityInterval,
         platform::Value(fast ? kIntervalDebug : kIntervalNormal)},
        {platform::svcmgr::kActivityRepeating, platform::Value(true)},
        {platform::svcmgr::kActivityPriority,
         platform::Value(platform::svcmgr::kActivityPriorityMaintenance)},
        {platform::svcmgr::kActivityAllowBattery, platform::Value(true)},
    });
    forward_log(kActivityLog, "set activity criteria");
}

void runekeep_health_run() {
    forward_log(kActivityLog, "runekeep health activity");
    uint32_t state = 0;
    DKReturn result = jpk_get_lock_state(persona_bag_handle(-1), &state);
    if (result != 0) {
        forward_log(kActivityLog, "get_lock_state() -> 0x%x", result);
        return;
    }
    bool bound = state & kJPKLockStateSEBound;
    if (state & kJPKLockStateNoPasscode) {
        forward_log(kActivityLog, "report: cond 1 not satisified");
    } else {
        forward_log(kActivityLog, bound ? "reported enrolled" : "reported un-enrolled");
        if (RunekeepIsReportingEnabled())
            runekeep_post_tally(bound ? kRunekeepTallyEnroll : kRunekeepTallyUnenroll,
                                kRunekeepTallySet, kRunekeepTallySampled, 1);
    }
    if (bound) {
        forward_log(kActivityLog, "Keybag is bound to SE - not collecting health data");
        return;
    }
    collect_runekeep_health_data();
}

std::optional<platform::Dictionary> runekeep_load_health_plist() {
    auto health = load_binary_dict(kRunekeepHealthPath);
    if (!health)
        return std::nullopt;
    if (!validVersion(*health) || !validTime(*health) || !validData(*health) || !validFail(*health))
        return std::nullopt;
    return health;
}

void collect_runekeep_health_data() {
    if (!is_runekeep_supported()) {
        forward_log(kCollect, "unsupported");
        return;
    }
    auto loaded = runekeep_load_health_plist();
    platform::Dictionary health;
    if (!loaded)
        forward_log(kCollect, "plist doesnt exist or wrong version, creating new one");
    else if (tooSoon(*loaded))
        return;
    else
        health = std::move(*loaded);
    uint32_t code = RunekeepPreflightCheck(kRunekeepCallerHealth, healthPrecondition);
    if (runekeep_is_transient_error(code)) {
        forward_log(kCollect, "not recording transient errors in health plist");
        return;
    }
    uint64_t report = runekeep_make_report_value(code, kRunekeepCallerHealth);
    forward_log(kCollect, "preflight -> %llx (%llx)", (unsigned long long)code,
                (unsigned long long)report);
    if (RunekeepIsReportingEnabled())
        runekeep_post_tally(kRunekeepTallyPreflightFail, kRunekeepTallySet, 0, int64_t(report));
    record(health, code);
    runekeep_evaluate_health_plist(&health);
    if (store_binary_dict(health, kRunekeepHealthPath) == 0)
        forward_log(kCollect, "saved data");
}

void runekeep_evaluate_health_plist(const platform::Dictionary* plist) {
    std::optional<platform::Dictionary> fromFile;
    if (!plist) {
        fromFile = runekeep_load_health_plist();
        if (!fromFile)
            return;
        plist = &*fromFile;
    }
    auto data = plist->find(kRunekeepHealthData);
    if (data == plist->end() || !data->second.isArray())
        return;
    const auto& entries = data->second.asArray();
    if (entries.size() < kRunekeepHealthEntries) {
        forward_log(kEvaluate, "not enough health data");
        return;
    }
    for (const auto& entry : entries) {
        if (!entry.isNumber() || entry.asUInt() != 0) {
            forward_log(kEvaluate, "health data contains recent failures");
            return;
        }
    }
    if (plist->count(kRunekeepHealthFail)) {
        forward_log(kEvaluate, "health data contains failures");
        return;
    }
    forward_log(kEvaluate, "setting healthy indicator 0x%x", runekeep_set_healthy());
}

uint32_t runekeep_set_healthy() {
    // The key store takes the foreground user id plus one (0: the device's own bag).
    return jpk_se_set_healthy(uint64_t(int64_t(lv_foreground_user_id()) + 1));
}

bool RunekeepSkipHealthCheck(const platform::Dictionary* managed) {
    constexpr const char* kName = "RunekeepSkipHealthCheck";
    if (!managed) {
        forward_log(kName, "no managed preferences");
        return false;
    }
    auto it = managed->find(kRunekeepSkipHealthCheckKey);
    if (it == managed->end()) {
        forward_log(kName, "no %s in managed preferences", kRunekeepSkipHealthCheckKey);
        return false;
    }
    if (!it->second.isNumber() || it->second.isBool()) {
        forward_log(kName, "%s is not a number", kRunekeepSkipHealthCheckKey);
        return false;
    }
    if (it->second.asInt() <= 0) {
        forward_log(kName, "%s is %lld, not skipping", kRunekeepSkipHealthCheckKey,
                    (long long)it->second.asInt());
        return false;
    }
    return true;
}

static std::optional<uint64_t> parseHex(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 16);
    if (errno != 0 || !end || *end != '\0' || text[0] == '-')
        return std::nullopt;
    return uint64_t(value);
}

void runekeep_startup_init() {
    auto managed = load_binary_dict(kRunekeepManagedPreferencesPath);
    if (RunekeepSkipHealthCheck(managed ? &*managed : nullptr))
        forward_log("runekeep_startup_init", "setting healthy indicator 0x%x",
                    runekeep_set_healthy());
    int exists = 0;
    std::string text;
    if (getNVRam(kRunekeepDebugVariable, &exists, &text) != 0 || !exists)
        return;
    if (auto flags = parseHex(text)) {
        std::printf("******** setting debug to 0x%llx", (unsigned long long)*flags);
        std::fflush(stdout);
        RunekeepSetDebugFlags(*flags);
    }
}

void runekeep_prewarm_and_evaluate() {
    constexpr const char* kName = "runekeep_prewarm";
    uint32_t state = 0;
    if (readLockState(&state) && (state & kJPKLockStateSEBound) &&
        !(state & kJPKLockStateUnlockedSinceBoot)) {
        auto start = platform::Clock::now();
        bool warmed = RunekeepPreWarm();
        forward_log(kName, "RunekeepPreWarm(%s) -> %llu ms", warmed ? "success" : "failure",
                    (unsigned long long)runekeep_elapsed_time(start));
    } else {
        forward_log(kName, "not se entangled or been unlocked, not prewarming");
    }
    runekeep_evaluate_health_plist(nullptr);
}

void runekeep_health_activity(platform::svcmgr::Activity& activity) {
    switch (activity.state()) {
    case platform::svcmgr::ActivityState::CheckIn:
        runekeep_health_check_in(activity);
        return;
    case platform::svcmgr::ActivityState::Run:
        runekeep_health_run();
        return;
    default:
        return;
    }
}

uint32_t runekeep_recovery_count() {
    int exists = 0;
    std::string text;
    if (getNVRam(kRunekeepCountVariable, &exists, &text) != 0 || !exists || text.empty())
        return 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    return end && *end == '\0' ? uint32_t(value) : 0;
}

void startRunekeep() {
    const auto& queue = lv_queues().secureElement;
    queue->sync(runekeep_startup_init);
    platform::svcmgr::registerActivity(kRunekeepHealthActivity, platform::svcmgr::kActivityCheckIn,
                                       queue, runekeep_health_activity);
    queue->async(runekeep_prewarm_and_evaluate);
}

// Only a completed recovery (status 0) ends the old health record: a failed one keeps it.
void handle_recovery_completion(int32_t status) {
    constexpr const char* kName = "handle_recovery_completion";
    if (status != 0) {
        forward_log(kName, "recovery completed with status %d, nothing changed", int(status));
        return;
    }
    lv_queues().secureElement->async([] {
        char text[16];
        std::snprintf(text, sizeof(text), "%u", runekeep_recovery_count() + 1);
        if (setNVRam(kRunekeepCountVariable, text) == 0)
            forward_log(kName, "success setting to '%s'", text);
        else
            forward_log(kName, "failed to update nvram");
        if (RunekeepIsReportingEnabled())
            runekeep_post_tally(kRunekeepTallyRecoverySuccess, kRunekeepTallyAdd, 0, 1);
    });
    if (::unlink(platform::DevicePath(kRunekeepHealthPath).c_str()) != 0 && errno != ENOENT)
        forward_log(kName, "could not remove %s", kRunekeepHealthPath);
}

} // namespace lockvaultd
