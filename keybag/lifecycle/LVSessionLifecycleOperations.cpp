// The keybag service's session lifecycle and volume operations. The service runs them on
// the user-session queue, except 38 and 48, which enter it themselves.
#include "keybag/creation/LVSessionCreation.h"
#include "keybag/daemon/LVEnvironment.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/lifecycle/LVSessionLifecycle.h"
#include "keybag/service/LVOperations.h"
#include "keybag/volumes/LVUserVolume.h"

#include <optional>

namespace lockvaultd::ops {

namespace {

constexpr int kNotSupported = 45;
constexpr int kFailed = 22;
constexpr int kStatusFailed = -1;

void replyRecord(const LVSessionRecord& record, LVDictReply& reply) {
    reply(*record, std::nullopt);
}

// A path the file system can take: a string without an embedded NUL.
bool convertsToFilePath(const String& path) {
    return path && path->find('\0') == std::string::npos;
}

// Ops 51 and 52: a native device's user volume, by uid.
void changeVolume(const char* name, int32_t uid, bool mount, LVErrorReply& reply) {
    LVSessionRecord record = findUsersessionByUID(uid);
    if (!record || !lv_user_session_globals().isNative)
        return reply(lv_error(kStatusFailed));
    bool changed = mount ? mountStratafsUserVolume(*record)
                         : unMountStratafsUserVolume(*record, kLVForcedUnmount);
    if (!changed)
        return reply(lv_error(kStatusFailed));
    lockvaultd_log(name, "User Volume for uid %d mounted", uid);
    reply(std::nullopt);
}

} // namespace

void loadUserSession(const LVCaller& caller, Dict options, LVSecret secret, LVDictReply reply) {
    const char* name = "loadUserSession";
    int code = kStatusFailed;
    LVSessionRecord record =
        options ? lockvaultd::loadUserSession(caller.env().syncBubble, *options, secret.bytes,
                                              int32_t(secret.length), &code)
                : nullptr;
    if (!record) {
        lockvaultd_log(name, "Failed to load with error:%d", code);
        return reply(std::nullopt, lv_error(code != 0 ? code : kStatusFailed));
    }
    lockvaultd_log(name, "Loaded User Session with ID %d",
                   dict_get_int(*record, kQLVUserSessionIDKey));
    replyRecord(record, reply);
}

void unloadUserSession(const LVCaller&, Dict, LVErrorReply reply) {
    lockvaultd_log("unloadUserSession", "unloadUserSession UnSupported");
    reply(lv_error(kNotSupported));
}

void createUserSession(const LVCaller&, Dict, LVSecret, Data, LVDictReply reply) {
    lockvaultd_log("createUserSession", "createUserSession failed with error:%d", kNotSupported);
    reply(std::nullopt, lv_error(kNotSupported));
}

void migrateUserSession(const LVCaller&, Dict, String path, LVSecret, Data, LVDictReply reply) {
    if (!convertsToFilePath(path))
        lockvaultd_log("migrateUserSession", "QLV: failed to convert filepath string");
    lockvaultd_log("migrateUserSession", "migrateUserSession is not supported on the platform");
    reply(std::nullopt, lv_error(kNotSupported));
}

void removeUserSession(const LVCaller& caller, Dict options, LVErrorReply reply) {
    if (!options || !lockvaultd::removeUserSession(caller.env().syncBubble, *options)) {
        lockvaultd_log("removeUserSession", "removeUserSession failed");
        return reply(lv_error(kFailed));
    }
    reply(std::nullopt);
}

void switchToUserSession(const LVCaller& caller, Dict options, Data opaque, LVErrorReply reply) {
    const char* name = "switchToUserSession";
    const LVEnvironment& env = caller.env();
    bool switched =
        options && switchUserSession(env.syncBubble, env.switchToUser, *options, opaque);
    int32_t next = lv_session_lifecycle_state().nextSessionUID;
    if (!switched) {
        lockvaultd_log(name, "Failed tp switch Session with next boot foreground ID %d", next);
        return reply(lv_error(kFailed));
    }
    lockvaultd_log(name, "Succesful switch Session with next boot foreground ID %d", next);
    reply(std::nullopt);
}

void configureLoginUIWithUserSessionCount(const LVCaller&, int64_t count, LVDictReply reply) {
    const char* name = "configureLoginUIWithUserSessionCount";
    if (LVSessionRecord record = findUsersessionByUID(kLVLoginWindowUID)) {
        lockvaultd_log(name, "SIGNINPANE User EXISTS ALREADY, returning signinpane setup");
        return replyRecord(record, reply);
    }
    LVSessionRecord record = configureSigninpaneSession(int32_t(count));
    if (!record)
        return reply(std::nullopt, lv_error(kFailed));
    lockvaultd_log(name, "DONE Creating SIGNINPANE User");
    replyRecord(record, reply);
}

void switchToLoginUIUserSessionWithReply(const LVCaller& caller, LVErrorReply reply) {
    reply(lv_error(userSessionSwitchToSigninPane(caller.env().switchToUser)));
}

void QLVUserSessionSetInternalTest(const LVCaller&, bool setUp, LVErrorReply reply) {
    if (!setupInternalEduModeTest(setUp))
        return reply(lv_error(kStatusFailed));
    lockvaultd_log("QLVUserSessionSetInternalTest", setUp ? "SUCCESSFUL Internal test setup"
                                                          : "SUCCESSFUL Internal test Cleared");
    reply(std::nullopt);
}

void limitNumberOfUserSessions(const LVCaller&, int64_t limit, LVIntReply reply) {
    int32_t result = limitNumberofUserSession(int32_t(limit));
    reply(int64_t(result), lv_error(result == -1 ? kFailed : 0));
}

void mountUserSessionVolumeforID(const LVCaller&, int64_t uid, LVErrorReply reply) {
    changeVolume("mountUserSessionVolumeforID", int32_t(uid), true, reply);
}

void unmountUserSessionVolumeforID(const LVCaller&, int64_t uid, LVErrorReply reply) {
    changeVolume("unmountUserSessionVolumeforID", int32_t(uid), false, reply);
}

void userSessionDeviceConfigurationInfo(const LVCaller&, int64_t argument, LVErrorReply reply) {
    const char* name = "userSessionDeviceConfigurationInfo";
    auto value = int32_t(argument);
    lockvaultd_log(name, value != 0 ? "Called to set Network BK_SYS to true"
                                    : "Called to set Network BK_SYS to false");
    if (!setupBackgroundNetworkInteface(value)) {
        lockvaultd_log(name, "Failed to set Network BK_SYS value %d", value);
        return reply(lv_error(kStatusFailed));
    }
    lv_user_session_globals().networkBG = value;
    SaveAllUserSessions();
    reply(std::nullopt);
}

} // namespace lockvaultd::ops
