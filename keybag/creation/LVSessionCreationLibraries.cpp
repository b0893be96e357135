#include "keybag/creation/LVSessionCreationLibraries.h"

#include "keybag/front/LVLog.h"
#include "platform/keychain/KeychainTransfer.h"

namespace lockvaultd {

bool lv_system_keychain_transfer() {
    const char* name = "keychain_migration_setup";
    if (platform::keychain::_VSSystemKeychainTransfer(0) != 1) {
        lockvaultd_log(name, "_VSSystemKeychainTransfer failed");
        return false;
    }
    lockvaultd_log(name, "_VSSystemKeychainTransfer succeeded");
    return true;
}

bool lv_sync_delete_user_views(int32_t uid) {
    const char* name = "removeUserSessionInternal";
    if (platform::keychain::_VSSyncDeleteUserViews(uint32_t(uid), 0) == 0) {
        lockvaultd_log(name, "_VSSyncDeleteUserViews FAILED");
        return false;
    }
    lockvaultd_log(name, "_VSSyncDeleteUserViews Success");
    return true;
}

} // namespace lockvaultd
