#include "keybag/front/LVHooks.h"

#include "keybag/front/LVLog.h"

namespace lockvaultd {

void setupUserSessionEarlyBoot() {
    lockvaultd_log("setupUserSessionEarlyBoot", "user sessions not built yet: nothing to set up");
}

void setupUserSessionStart() {
    lockvaultd_log("setupUserSessionStart", "user sessions not built yet: nothing to load");
}

void startUserSwitchServiceListener() {
    lockvaultd_log("startUserSwitchServiceListener", "user switch service not built yet");
}

} // namespace lockvaultd
