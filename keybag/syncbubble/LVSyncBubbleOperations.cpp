// The keybag service's sync-bubble operations; the service runs each on the user-session
// queue. A failure without a code of its own answers -1.
#include "keybag/daemon/LVEnvironment.h"
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/front/LVLog.h"
#include "keybag/service/LVOperations.h"
#include "keybag/sessions/LVUserSessionTable.h"
#include "keybag/syncbubble/LVSyncBubble.h"

namespace lockvaultd::ops {

namespace {

constexpr int kFailure = -1;

// The service name and the uid of operations 39 and 40; null record when either is unusable.
struct ServiceRequest {
    std::string name;
    LVSessionRecord record;
};

ServiceRequest serviceRequest(const LVOperationRequest& request) {
    const auto& a = request.arguments;
    if (a.size() < 2 || !a[0].isString() || a[0].asString().empty() || !a[1].isInteger())
        return {};
    return {a[0].asString(), findUsersessionByUID(int32_t(a[1].asInt()))};
}

// The uid argument of operations 41 and 42; -1 when missing.
int32_t uidArgument(const LVOperationRequest& request) {
    const auto& a = request.arguments;
    return !a.empty() && a[0].isInteger() ? int32_t(a[0].asInt()) : -1;
}

void logBubbleResult(const char* name, int32_t uid, int rc) {
    if (rc == 0)
        lockvaultd_log(name, "SUCCESSFUL LOAD  OF SYNC BUBBLE FOR uid %d:", uid);
    else
        lockvaultd_log(name, "FAILURE TO LOAD SYNC BUBBLE FOR uid %d:", uid);
}

} // namespace

void addSyncServiceSource(const LVOperationRequest& request, LVOperationDone done) {
    ServiceRequest r = serviceRequest(request);
    if (!r.record)
        return done({{}, kFailure});
    RegisterSyncServiceWithSession(r.record, r.name);
    lockvaultd_log("addSyncServiceSource", "AddSyncservice: to the session %@",
                   platform::Value(*r.record));
    done({{}, 0});
}

void removeSyncServiceSource(const LVOperationRequest& request, LVOperationDone done) {
    ServiceRequest r = serviceRequest(request);
    if (!r.record)
        return done({{}, kFailure});
    UnRegisterSyncServiceWithSession(r.record, r.name);
    lockvaultd_log("removeSyncServiceSource", "Removed Syncservice from the session %@",
                   platform::Value(*r.record));
    done({{}, 0});
}

void startUserSyncBubble(const LVOperationRequest& request, LVOperationDone done) {
    const char* name = "startUserSyncBubble";
    int32_t uid = uidArgument(request);
    lockvaultd_log(name, " TRYING to LOAD  SYNC BUBBLE FOR uid %d:", uid);
    int rc = load_syncdomain(request.env().syncBubble, uid);
    logBubbleResult(name, uid, rc);
    done({{}, rc == 0 ? 0 : kFailure});
}

void stoptUserSyncBubble(const LVOperationRequest& request, LVOperationDone done) {
    const char* name = "stoptUserSyncBubble";
    int32_t uid = uidArgument(request);
    lockvaultd_log(name, " TRYING to LOAD  SYNC BUBBLE FOR uid %d:", uid);
    int rc = unload_syncdomain(request.env().syncBubble, uid, 1);
    logBubbleResult(name, uid, rc);
    done({{}, rc == 0 ? 0 : kFailure});
}

void currentSyncBubbleIDwithReply(const LVOperationRequest&, LVOperationDone done) {
    int32_t uid = lv_user_session_globals().currentSyncBubbleUID;
    lockvaultd_log("currentSyncBubbleIDwithReply", "handle_GetSyncBubbleID:%d", uid);
    done({{int64_t(uid)}, 0});
}

void listSyncServiceSourcesForUserSession(const LVOperationRequest& request, LVOperationDone done) {
    const char* name = "listSyncServiceSourcesForUserSession";
    std::optional<platform::Array> list;
    const auto& a = request.arguments;
    if (!a.empty() && a[0].isDictionary()) {
        const auto& options = a[0].asDictionary();
        if (options.count(kQLVUserSessionIDKey))
            list = copySyncBootstrapServicesForUID(dict_get_int(options, kQLVUserSessionIDKey));
    }
    if (!list) {
        lockvaultd_log(name, "Empty content in bootstrap-service list");
        return done({{platform::Value()}, kFailure});
    }
    lockvaultd_log(name, "Sending bootstrap-service list %@", platform::Value(*list));
    done({{platform::Value(std::move(*list))}, 0});
}

void listSyncBubbleUserswithReply(const LVOperationRequest&, LVOperationDone done) {
    const auto& table = lv_user_session_globals().syncBubbleTable;
    if (!table)
        return done({{platform::Value()}, 0});
    platform::Array uids;
    for (int32_t uid : *table)
        uids.push_back(int64_t(uid));
    done({{platform::Value(std::move(uids))}, 0});
}

void clearSyncBubbleUserswithReply(const LVOperationRequest&, LVOperationDone done) {
    const char* name = "clearSyncBubbleUserswithReply";
    auto& table = lv_user_session_globals().syncBubbleTable;
    if (!table)
        return done({{}, kFailure});
    lockvaultd_log(name, "Trying to Clear SYNC BUBBLE TABLE");
    if (!table->empty()) {
        table.reset();
        lockvaultd_log(name, "CLEARED THE SYNC BUBBLE LIST");
    }
    done({{}, 0});
}

} // namespace lockvaultd::ops
