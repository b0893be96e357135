#pragma once

#include "keybag/lifecycle/LVSessionLifecycle.h"
#include "keybag/sessions/LVUserSessionTable.h"
#include "keybag/syncbubble/LVSyncBubble.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The collaborators the daemon's subsystems call across their borders, built once in the
// daemon's start-up and passed down to what uses them. Tests build their own, with fakes
// where they need them.
namespace lockvaultd {

class RDServer;

struct LVEnvironment {
    LVSyncBubbleEnvironment syncBubble;
    LVUserSessionVolumeEnvironment volumes;
    // Hands a prepared switch to the user-switch server.
    LVSwitchToUser switchToUser;
    // The user-switch server's blocking tasks, for the keybag service.
    std::function<platform::Array()> userSwitchBlockingTasks;
};

// The daemon's environment: the platform's sandbox, personas and user volumes, and the
// user-switch server for everything the server answers.
LVEnvironment lv_make_environment(const std::shared_ptr<RDServer>& server);

// The names of the collaborators left empty; the start-up refuses to go on with any.
std::vector<std::string> lv_missing_collaborators(const LVEnvironment& env);
std::vector<std::string> lv_missing_collaborators(const LVUserSessionVolumeEnvironment& volumes);

} // namespace lockvaultd
