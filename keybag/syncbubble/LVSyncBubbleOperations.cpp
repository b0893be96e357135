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

ServiceRequest serviceRequest(const String& service, int64_t uid) {
    if (!service || service->empty())
        return {};
    return {*service, findUsersessionByUID(int32_t(uid))};
}

void logBubbleResult(const char* name, int32_t uid, int rc) {
    if (rc == 0)
        lockvaultd_log(name, "SUCCESSFUL LOAD  OF SYNC BUBBLE FOR uid %d:", uid);
    else
        lockvaultd_log(name, "FAILURE TO LOAD SYNC BUBBLE FOR uid %d:", uid);
}

} // namespace

void addSyncServiceSource(const LVCaller&, String service, int64_t uid, LVErrorReply reply) {
    ServiceRequest r = serviceRequest(service, uid);
    if (!r.record)
        return reply(lv_error(kFailure));
    RegisterSyncServiceWithSession(r.record, r.name);
    lockvaultd_log("addSyncServiceSource", "AddSyncservice: to the session %@",
                   platform::Value(*r.record));
    reply(std::nullopt);
}

void removeSyncServiceSource(const LVCaller&, String service, int64_t uid, LVErrorReply reply) {
    ServiceRequest r = serviceRequest(service, uid);
    if (!r.record)
        return reply(lv_error(kFailure));
    UnRegisterSyncServiceWithSession(r.record, r.name);
    lockvaultd_log("removeSyncServiceSource", "Removed Syncservice from the session %@",
                   platform::Value(*r.record));
    reply(std::nullopt);
}

void startUserSyncBubble(const LVCaller& caller, int64_t argument, LVErrorReply reply) {
    const char* name = "startUserSyncBubble";
    auto uid = int32_t(argument);
    lockvaultd_log(name, " TRYING to LOAD  SYNC BUBBLE FOR uid %d:", uid);
    int rc = load_syncdomain(caller.env().syncBubble, uid);
    logBubbleResult(name, uid, rc);
    reply(lv_error(rc == 0 ? 0 : kFailure));
}

void stoptUserSyncBubble(const LVCaller& caller, int64_t argument, LVErrorReply reply) {
    const char* name = "stoptUserSyncBubble";
    auto uid = int32_t(argument);
    lockvaultd_log(name, " TRYING to LOAD  SYNC BUBBLE FOR uid %d:", uid);
    int rc = unload_syncdomain(caller.env().syncBubble, uid, 1);
    logBubbleResult(name, uid, rc);
    reply(lv_error(rc == 0 ? 0 : kFailure));
}

void currentSyncBubbleIDwithReply(const LVCaller&, LVIntReply reply) {
    int32_t uid = lv_user_session_globals().currentSyncBubbleUID;
    lockvaultd_log("currentSyncBubbleIDwithReply", "handle_GetSyncBubbleID:%d", uid);
    reply(int64_t(uid), std::nullopt);
}

void listSyncServiceSourcesForUserSession(const LVCaller&, Dict options, LVListReply reply) {
    const char* name = "listSyncServiceSourcesForUserSession";
    std::optional<platform::Array> list;
    if (options && options->count(kQLVUserSessionIDKey))
        list = copySyncBootstrapServicesForUID(dict_get_int(*options, kQLVUserSessionIDKey));
    if (!list) {
        lockvaultd_log(name, "Empty content in bootstrap-service list");
        return reply(std::nullopt, lv_error(kFailure));
    }
    lockvaultd_log(name, "Sending bootstrap-service list %@", platform::Value(*list));
    reply(std::move(*list), std::nullopt);
}

void listSyncBubbleUserswithReply(const LVCaller&, LVListReply reply) {
    const auto& table = lv_user_session_globals().syncBubbleTable;
    if (!table)
        return reply(std::nullopt, std::nullopt);
    platform::Array uids;
    for (int32_t uid : *table)
        uids.push_back(int64_t(uid));
    reply(std::move(uids), std::nullopt);
}

void clearSyncBubbleUserswithReply(const LVCaller&, LVErrorReply reply) {
    const char* name = "clearSyncBubbleUserswithReply";
    auto& table = lv_user_session_globals().syncBubbleTable;
    if (!table)
        return reply(lv_error(kFailure));
    lockvaultd_log(name, "Trying to Clear SYNC BUBBLE TABLE");
    if (!table->empty()) {
        table.reset();
        lockvaultd_log(name, "CLEARED THE SYNC BUBBLE LIST");
    }
    reply(std::nullopt);
}

} // namespace lockvaultd::ops
