#include "tests/keybag/support/KeybagEnvironment.h"

#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/lifecycle/LVUserSwitchNow.h"
#include "keybag/volumes/LVUserVolume.h"
#include "platform/svcmgr/Persona.h"

namespace lockvaultd::testing {

LVSyncBubbleEnvironment standaloneBubbles() {
    LVSyncBubbleEnvironment env;
    env.anyBubblePopClients = [] { return false; };
    env.inLogoutProcess = [] { return false; };
    env.broadcastBubbleDidPop = [] {};
    env.setSandboxHomedir = [](int32_t, const std::string&, int) { return true; };
    env.removeSandboxHomedir = [](int32_t) {};
    env.createPersona = [](int32_t uid) { return platform::svcmgr::createPersona(uid_t(uid)); };
    env.destroyPersona = [](int32_t uid, int) {
        return platform::svcmgr::destroyPersona(uid_t(uid));
    };
    env.mountUserVolume = mountStratafsUserVolume;
    env.unmountUserVolume = unMountStratafsUserVolume;
    return env;
}

LVUserSessionVolumeEnvironment noVolumes() {
    LVUserSessionVolumeEnvironment env;
    env.isStratafsDevice = [] { return false; };
    env.maintainDirStats = [](const std::string&) { return 0; };
    env.refreshSpaceFigures = [](platform::Dictionary&) {};
    return env;
}

LVSwitchToUser switchNowDirectly() {
    return [](const LVSessionRecord& record) {
        std::optional<platform::Data> opaque;
        if (const platform::Data* data = dict_get_data(*record, kLVUserSwitchTaskOpqueDataKey))
            opaque = *data;
        USRSwitchNow(record, opaque);
    };
}

LVEnvironment standaloneEnvironment() {
    LVEnvironment env;
    env.syncBubble = standaloneBubbles();
    env.volumes = noVolumes();
    env.switchToUser = switchNowDirectly();
    env.userSwitchBlockingTasks = [] { return platform::Array{}; };
    return env;
}

} // namespace lockvaultd::testing
