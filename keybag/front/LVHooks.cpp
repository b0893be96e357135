#include "keybag/front/LVHooks.h"

#include "keybag/front/LVLog.h"

namespace lockvaultd {

void setupUserSessionEarlyBoot() {
    lockvaultd_log("setupUserSessionEarlyBoot", "user sessions not built yet: nothing to set up");
}

void setupUserSessionStart() {
    lockvaultd_log("setupUserSessionStart", "user sessions not built yet: nothing to load");
}

int register_backup_bag(const platform::Data& bag, const void*, size_t, bool) {
    lockvaultd_log("register_backup_bag", "backup bag of %zu bytes not registered: not built yet",
                   bag.size());
    return 0;
}

void drain_backup_keys() {
    lockvaultd_log("drain_backup_keys", "backup keys cache not built yet: nothing drained");
}

void startKeybagServiceListener() {
    lockvaultd_log("startKeybagServiceListener", "keybag service not built yet");
}

void startUserSwitchServiceListener() {
    lockvaultd_log("startUserSwitchServiceListener", "user switch service not built yet");
}

void startUserLookupServiceListener() {
    lockvaultd_log("startUserLookupServiceListener", "user lookup service not built yet");
}

bool is_runekeep_supported() {
    return false;
}

void startRunekeep() {
    lockvaultd_log("startRunekeep", "secure element not built yet");
}

void handle_recovery_completion(int32_t status) {
    lockvaultd_log("handle_recovery_completion", "secure element not built yet: status %d ignored",
                   status);
}

int LVChangeSystemSeSecret(int32_t, const void*, int32_t, const void*, int32_t) {
    lockvaultd_log("LVChangeSystemSeSecret", "changing SE bound passcode");
    lockvaultd_log("LVChangeSystemSeSecret", "secure element not built yet");
    return -1;
}

} // namespace lockvaultd
