// Preparing a switch to another user, the login and logout stamps and the user limit.
#include "keybag/creation/LVSessionCreation.h"
#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/lifecycle/LVSessionLifecycle.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Date.h"

#include <chrono>

namespace lockvaultd {

namespace {

platform::Date now() {
    return platform::Date::fromSystemClock(platform::Clock::wallNow());
}

int32_t limitOnQueue(int32_t count) {
    const char* name = "limitNumberofUserSession";
    auto& g = lv_user_session_globals();
    lockvaultd_log(name, "Request config is %d, at the moment it is %d", count, g.maxUsers);
    if (count == -1) {
        lockvaultd_log(name, "NumUSer Query  returning %d", g.maxUsers);
        return g.maxUsers;
    }
    if (count < 1 || count > g.maxUsers) {
        lockvaultd_log(name, "FAILED TO SET NumUser config");
        return -1;
    }
    g.maxUsers = count;
    SaveAllUserSessions();
    lockvaultd_log(name, "NumUSer config set to is %d", count);
    return count;
}

} // namespace

bool switchUserSession(const LVSyncBubbleEnvironment& bubbles, const LVSwitchToUser& handOver,
                       const platform::Dictionary& request,
                       const std::optional<platform::Data>& opaque) {
    const char* name = "switchUserSession";
    LVSessionRecord record = copyUserSessionWithOptions(request);
    if (!record) {
        lockvaultd_log(name, "switchUserSession: Trying to create a newsession(with null passcode) "
                             "as nothing existing for it");
        int code = -1;
        record = loadUserSession(bubbles, request, nullptr, 0, &code);
        if (!record) {
            lockvaultd_log(name, "Could not setup new session, switchsession failed");
            return false;
        }
    }
    if (dict_get_int(*record, kQLVUserSessionIDKey) == kLVLoginWindowUID)
        recordLogoutStartTime();
    if (opaque) {
        lockvaultd_log(name, "switchUserSession setting BLOB with size %ld", long(opaque->size()));
        (*record)[kLVUserSwitchTaskOpqueDataKey] = *opaque;
    } else {
        record->erase(kLVUserSwitchTaskOpqueDataKey);
    }
    handOver(record);
    return true;
}

void switchToUserSessionNoUID(const LVSyncBubbleEnvironment& bubbles,
                              const LVSwitchToUser& handOver, const platform::Dictionary& request,
                              const std::optional<platform::Data>& opaque) {
    const char* name = "switchToUserSessionNoUID";
    if (opaque)
        lockvaultd_log(name, "switchToUserSessionNoUID with BLOB of size %ld", long(opaque->size()));
    else
        lockvaultd_log(name, "switchToUserSessionNoUID, NO BLOB");
    switchUserSession(bubbles, handOver, request, opaque);
}

void switchToLoginUISession(const LVSyncBubbleEnvironment& bubbles, const LVSwitchToUser& handOver) {
    switchUserSession(bubbles, handOver, {{kQLVUserSessionIDKey, int64_t(kLVLoginWindowUID)}}, std::nullopt);
}

int userSessionSwitchToSigninPane(const LVSwitchToUser& handOver) {
    const char* name = "userSessionSwitchToSigninPane";
    int result = -1;
    lv_queues().userSession->sync([&] {
        LVSessionRecord record = findUsersessionByUID(kLVLoginWindowUID);
        if (record) {
            lockvaultd_log(name, "SIGNINPANE USer EXISTS ALREADY, setting up for switch");
        } else {
            lockvaultd_log(name, "SigninPane does not exist, creating a static session");
            record = configureSigninpaneSession(-1);
        }
        if (!record) {
            lockvaultd_log(name, " Faield to create new LOGIN WINDOW User and it does not exist, "
                                 "signinpane switch failed");
            return;
        }
        handOver(record);
        result = 0;
    });
    return result;
}

void recordLogoutStartTime() {
    LVSessionRecord foreground = findUsersessionByForeground();
    if (!foreground)
        return;
    (*foreground)[kQLVUserSessionLogoutStartTimeKey] = now();
    foreground->erase(kQLVUserSessionLogoutEndTimeKey);
}

void recordLoginCompleteTime() {
    LVSessionRecord foreground = findUsersessionByForeground();
    if (!foreground)
        return;
    if (dict_get_int(*foreground, kQLVUserSessionIDKey) == kLVLoginWindowUID) {
        int32_t previous = dict_get_int(*foreground, kQLVUserSessionPreviousLoggedinIDKey);
        if (previous == -1)
            return;
        if (LVSessionRecord user = findUsersessionByUID(previous))
            (*user)[kQLVUserSessionLogoutEndTimeKey] = now();
        return;
    }
    const char* key = foreground->count(kQLVUserSessionFirstLoginEndTimeKey)
                          ? kQLVUserSessionCachedLoginEndTimeKey
                          : kQLVUserSessionFirstLoginEndTimeKey;
    (*foreground)[key] = now();
}

int32_t limitNumberofUserSession(int32_t count) {
    int32_t result = -1;
    lv_queues().userSession->sync([&] { result = limitOnQueue(count); });
    return result;
}

} // namespace lockvaultd
