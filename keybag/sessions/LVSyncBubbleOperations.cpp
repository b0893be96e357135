// Operations not built yet: each answers 45 (not supported) until its work is written here.
#include "keybag/front/LVOperations.h"

#include "keybag/front/LVLog.h"

namespace lockvaultd::ops {

static void notBuilt(const char* name, const LVOperationDone& done) {
    lockvaultd_log(name, "%s is not served by this build", name);
    done({{}, 45});
}

void addSyncServiceSource(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("addSyncServiceSource", done);
}

void removeSyncServiceSource(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("removeSyncServiceSource", done);
}

void startUserSyncBubble(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("startUserSyncBubble", done);
}

void stoptUserSyncBubble(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("stoptUserSyncBubble", done);
}

void currentSyncBubbleIDwithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("currentSyncBubbleIDwithReply", done);
}

void listSyncServiceSourcesForUserSession(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("listSyncServiceSourcesForUserSession", done);
}

void listSyncBubbleUserswithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("listSyncBubbleUserswithReply", done);
}

void clearSyncBubbleUserswithReply(const LVOperationRequest&, LVOperationDone done) {
    notBuilt("clearSyncBubbleUserswithReply", done);
}

} // namespace lockvaultd::ops
