/*
 * Ties the session and bubble code to the user-switch server and the platform through callable
 * members, and checks that none is empty. lv_make_environment does the filling;
 * lv_missing_collaborators returns the names of the gaps, so start-up can report them together
 * instead of failing at the first call. The server must be non-null, since the callbacks
 * dereference it unchecked and the gap check looks only at the callables.
 */
#include "keybag/daemon/LVEnvironment.h"

#include "keybag/userswitch/RDServer.h"
#include "keybag/volumes/LVUserVolume.h"
#include "platform/svcmgr/Persona.h"

namespace lockvaultd {

namespace {

// Each capture copies the shared_ptr, so the server lives at least as long as any copy of these
// callbacks.
LVSyncBubbleEnvironment syncBubbleEnvironment(const std::shared_ptr<RDServer>& server) {
    LVSyncBubbleEnvironment env;
    env.anyBubblePopClients = [server] { return server->anyBubblePopClients(); };
    env.inLogoutProcess = [server] { return server->inLogoutProcess(); };
    env.broadcastBubbleDidPop = [server] { server->broadcastBubbleDidPop(); };
    env.setSandboxHomedir = [](int32_t uid, const std::string& home, int flag) {
        return Sandbox_set_homedir(uid, home, uint32_t(flag));
    };
    env.removeSandboxHomedir = [](int32_t uid) { Sandbox_remove_homedir(uid); };
    env.createPersona = [](int32_t uid) { return platform::svcmgr::createPersona(uid_t(uid)); };
    // The second argument is dropped because destroying a persona takes the uid alone.
    env.destroyPersona = [](int32_t uid, int) {
        return platform::svcmgr::destroyPersona(uid_t(uid));
    };
    env.mountUserVolume = mountStratafsUserVolume;
    env.unmountUserVolume = unMountStratafsUserVolume;
    return env;
}

// A template because the members have different signatures; an empty one converts to false, and
// its name is then added.
template <class F>
void need(std::vector<std::string>& missing, const F& collaborator, const char* name) {
    if (!collaborator)
        missing.push_back(name);
}

} // namespace

LVEnvironment lv_make_environment(const std::shared_ptr<RDServer>& server) {
    LVEnvironment env;
    env.syncBubble = syncBubbleEnvironment(server);
    env.volumes = lv_user_volume_environment();
    env.switchToUser = [server](const LVSessionRecord& record) { server->switchToUser(record); };
    env.userSwitchBlockingTasks = [server] { return server->fetchUserBlockTaskList(); };
    return env;
}

std::vector<std::string> lv_missing_collaborators(const LVUserSessionVolumeEnvironment& volumes) {
    std::vector<std::string> missing;
    need(missing, volumes.isStratafsDevice, "volumes.isStratafsDevice");
    need(missing, volumes.maintainDirStats, "volumes.maintainDirStats");
    need(missing, volumes.refreshSpaceFigures, "volumes.refreshSpaceFigures");
    return missing;
}

// The volume names come first, then syncBubble, then the two switch callbacks. A collaborator
// added to either struct needs its own line here, or its gap goes unreported.
std::vector<std::string> lv_missing_collaborators(const LVEnvironment& env) {
    std::vector<std::string> missing = lv_missing_collaborators(env.volumes);
    const LVSyncBubbleEnvironment& b = env.syncBubble;
    need(missing, b.anyBubblePopClients, "syncBubble.anyBubblePopClients");
    need(missing, b.inLogoutProcess, "syncBubble.inLogoutProcess");
    need(missing, b.broadcastBubbleDidPop, "syncBubble.broadcastBubbleDidPop");
    need(missing, b.setSandboxHomedir, "syncBubble.setSandboxHomedir");
    need(missing, b.removeSandboxHomedir, "syncBubble.removeSandboxHomedir");
    need(missing, b.createPersona, "syncBubble.createPersona");
    need(missing, b.destroyPersona, "syncBubble.destroyPersona");
    need(missing, b.mountUserVolume, "syncBubble.mountUserVolume");
    need(missing, b.unmountUserVolume, "syncBubble.unmountUserVolume");
    need(missing, env.switchToUser, "switchToUser");
    need(missing, env.userSwitchBlockingTasks, "userSwitchBlockingTasks");
    return missing;
}

} // namespace lockvaultd
