// Operations not built yet: each answers 45 (not supported) until its work is written here.
#include "keybag/front/LVOperations.h"

#include "keybag/front/LVLog.h"

namespace lockvaultd::ops {

static void notBuilt(const char* name, const LVOperationDone& done) {
    lockvaultd_log(name, "%s is not served by this build", name);
    done({{}, 45});
}

void loadUserSession(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("loadUserSession", done);
}

void unloadUserSession(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("unloadUserSession", done);
}

void createUserSession(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("createUserSession", done);
}

void migrateUserSession(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("migrateUserSession", done);
}

void removeUserSession(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("removeUserSession", done);
}

void switchToUserSession(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("switchToUserSession", done);
}

void configureLoginUIWithUserSessionCount(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("configureLoginUIWithUserSessionCount", done);
}

void switchToLoginUIUserSessionWithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("switchToLoginUIUserSessionWithReply", done);
}

void QLVUserSessionSetInternalTest(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("QLVUserSessionSetInternalTest", done);
}

void limitNumberOfUserSessions(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("limitNumberOfUserSessions", done);
}

void mountUserSessionVolumeforID(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("mountUserSessionVolumeforID", done);
}

void unmountUserSessionVolumeforID(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("unmountUserSessionVolumeforID", done);
}

void userSessionDeviceConfigurationInfo(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("userSessionDeviceConfigurationInfo", done);
}

} // namespace lockvaultd::ops
