// Keybag-service operations answered by the user-switch server.
#include "keybag/service/LVOperations.h"
#include "keybag/userswitch/RDServer.h"

namespace lockvaultd::ops {

// Runs on the user-session queue, where the server's clients live.
void switchBlockTasksInfoWithReply(const LVOperationRequest&, LVOperationDone done) {
    done({{platform::Value(RDServer::sharedServer()->fetchUserBlockTaskList())}, 0});
}

} // namespace lockvaultd::ops
