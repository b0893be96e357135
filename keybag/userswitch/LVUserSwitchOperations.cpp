// Keybag-service operations answered by the user-switch server.
#include "keybag/daemon/LVEnvironment.h"
#include "keybag/service/LVOperations.h"

namespace lockvaultd::ops {

// Runs on the user-session queue, where the server's clients live.
void switchBlockTasksInfoWithReply(const LVCaller& caller, LVListReply reply) {
    reply(caller.env().userSwitchBlockingTasks(), std::nullopt);
}

} // namespace lockvaultd::ops
