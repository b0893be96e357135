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

const platform::Dictionary* requestDictionary(const LVOperationRequest& request) {
    if (request.arguments.empty() || !request.arguments[0].isDictionary())
        return nullptr;
    return &request.arguments[0].asDictionary();
}

// The argument at `index` as a 32-bit number; -1 when it is not one.
int32_t intArgument(const LVOperationRequest& request, size_t index) {
    if (index >= request.arguments.size() || !request.arguments[index].isInteger())
        return -1;
    return int32_t(request.arguments[index].asInt());
}

bool boolArgument(const LVOperationRequest& request, size_t index) {
    if (index >= request.arguments.size())
        return false;
    const platform::Value& v = request.arguments[index];
    return v.isBool() ? v.asBool() : v.isInteger() && v.asInt() != 0;
}

std::optional<platform::Data> dataArgument(const LVOperationRequest& request, size_t index) {
    if (index >= request.arguments.size() || !request.arguments[index].isData())
        return std::nullopt;
    return request.arguments[index].asData();
}

void replyRecord(const LVSessionRecord& record, const LVOperationDone& done) {
    done({{platform::Value(*record)}, 0});
}

// Ops 51 and 52: a native device's user volume, by uid.
void changeVolume(const char* name, const LVOperationRequest& request, bool mount,
                  const LVOperationDone& done) {
    int32_t uid = intArgument(request, 0);
    LVSessionRecord record = findUsersessionByUID(uid);
    if (!record || !lv_user_session_globals().isNative)
        return done({{}, kStatusFailed});
    bool changed = mount ? mountStratafsUserVolume(*record)
                         : unMountStratafsUserVolume(*record, kLVForcedUnmount);
    if (!changed)
        return done({{}, kStatusFailed});
    lockvaultd_log(name, "User Volume for uid %d mounted", uid);
    done({{}, 0});
}

} // namespace

void loadUserSession(const LVOperationRequest& request, LVOperationDone done) {
    const char* name = "loadUserSession";
    const platform::Dictionary* dict = requestDictionary(request);
    int code = kStatusFailed;
    LVSessionRecord record =
        dict ? lockvaultd::loadUserSession(request.env().syncBubble, *dict, request.oldSecret.bytes,
                                           int32_t(request.oldSecret.length), &code)
             : nullptr;
    if (!record) {
        lockvaultd_log(name, "Failed to load with error:%d", code);
        return done({{platform::Value()}, code != 0 ? code : kStatusFailed});
    }
    lockvaultd_log(name, "Loaded User Session with ID %d",
                   dict_get_int(*record, kQLVUserSessionIDKey));
    replyRecord(record, done);
}

void unloadUserSession(const LVOperationRequest&, LVOperationDone done) {
    lockvaultd_log("unloadUserSession", "unloadUserSession UnSupported");
    done({{}, kNotSupported});
}

void createUserSession(const LVOperationRequest&, LVOperationDone done) {
    lockvaultd_log("createUserSession", "createUserSession failed with error:%d", kNotSupported);
    done({{platform::Value()}, kNotSupported});
}

void migrateUserSession(const LVOperationRequest&, LVOperationDone done) {
    lockvaultd_log("migrateUserSession", "migrateUserSession is not supported on the platform");
    done({{platform::Value()}, kNotSupported});
}

void removeUserSession(const LVOperationRequest& request, LVOperationDone done) {
    const platform::Dictionary* dict = requestDictionary(request);
    if (!dict || !lockvaultd::removeUserSession(request.env().syncBubble, *dict)) {
        lockvaultd_log("removeUserSession", "removeUserSession failed");
        return done({{}, kFailed});
    }
    done({{}, 0});
}

void switchToUserSession(const LVOperationRequest& request, LVOperationDone done) {
    const char* name = "switchToUserSession";
    const platform::Dictionary* dict = requestDictionary(request);
    const LVEnvironment& env = request.env();
    bool switched = dict && switchUserSession(env.syncBubble, env.switchToUser, *dict,
                                              dataArgument(request, 1));
    int32_t next = lv_session_lifecycle_state().nextSessionUID;
    if (!switched) {
        lockvaultd_log(name, "Failed tp switch Session with next boot foreground ID %d", next);
        return done({{}, kFailed});
    }
    lockvaultd_log(name, "Succesful switch Session with next boot foreground ID %d", next);
    done({{}, 0});
}

void configureLoginUIWithUserSessionCount(const LVOperationRequest& request, LVOperationDone done) {
    const char* name = "configureLoginUIWithUserSessionCount";
    if (LVSessionRecord record = findUsersessionByUID(kLVLoginWindowUID)) {
        lockvaultd_log(name, "SIGNINPANE User EXISTS ALREADY, returning signinpane setup");
        return replyRecord(record, done);
    }
    LVSessionRecord record = configureSigninpaneSession(intArgument(request, 0));
    if (!record)
        return done({{platform::Value()}, kFailed});
    lockvaultd_log(name, "DONE Creating SIGNINPANE User");
    replyRecord(record, done);
}

void switchToLoginUIUserSessionWithReply(const LVOperationRequest& request, LVOperationDone done) {
    int result = userSessionSwitchToSigninPane(request.env().switchToUser);
    done({{}, result});
}

void QLVUserSessionSetInternalTest(const LVOperationRequest& request, LVOperationDone done) {
    bool setUp = boolArgument(request, 0);
    if (!setupInternalEduModeTest(setUp))
        return done({{}, kStatusFailed});
    lockvaultd_log("QLVUserSessionSetInternalTest", setUp ? "SUCCESSFUL Internal test setup"
                                                          : "SUCCESSFUL Internal test Cleared");
    done({{}, 0});
}

void limitNumberOfUserSessions(const LVOperationRequest& request, LVOperationDone done) {
    int32_t result = limitNumberofUserSession(intArgument(request, 0));
    done({{platform::Value(int64_t(result))}, result == -1 ? kFailed : 0});
}

void mountUserSessionVolumeforID(const LVOperationRequest& request, LVOperationDone done) {
    changeVolume("mountUserSessionVolumeforID", request, true, done);
}

void unmountUserSessionVolumeforID(const LVOperationRequest& request, LVOperationDone done) {
    changeVolume("unmountUserSessionVolumeforID", request, false, done);
}

void userSessionDeviceConfigurationInfo(const LVOperationRequest& request, LVOperationDone done) {
    const char* name = "userSessionDeviceConfigurationInfo";
    int32_t value = intArgument(request, 0);
    lockvaultd_log(name, value != 0 ? "Called to set Network BK_SYS to true"
                                    : "Called to set Network BK_SYS to false");
    if (!setupBackgroundNetworkInteface(value)) {
        lockvaultd_log(name, "Failed to set Network BK_SYS value %d", value);
        return done({{}, kStatusFailed});
    }
    lv_user_session_globals().networkBG = value;
    SaveAllUserSessions();
    done({{}, 0});
}

} // namespace lockvaultd::ops
