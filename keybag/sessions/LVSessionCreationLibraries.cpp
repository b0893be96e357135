#include "keybag/sessions/LVSessionCreationLibraries.h"

#include "keybag/front/LVLog.h"
#include "platform/foundation/DevicePath.h"

#include <dlfcn.h>

namespace lockvaultd {

static constexpr const char* kTrustLibrary = "/System/Library/Frameworks/Trust.framework/Trust";

// The library stays loaded, as the platform's loader would keep it.
static void* trustLibrary() {
    return ::dlopen(platform::DevicePath(kTrustLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
}

bool lv_system_keychain_transfer() {
    const char* name = "keychain_migration_setup";
    void* library = trustLibrary();
    if (!library) {
        lockvaultd_log(name, "Failed to dlopen Trust.framework");
        return false;
    }
    using Transfer = int (*)(int);
    auto transfer = reinterpret_cast<Transfer>(::dlsym(library, "_VSSystemKeychainTransfer"));
    if (!transfer) {
        lockvaultd_log(name, "Failed to find _VSSystemKeychainTransfer in Trust.framework");
        return false;
    }
    if (transfer(0) != 1) {
        lockvaultd_log(name, "_VSSystemKeychainTransfer failed");
        return false;
    }
    lockvaultd_log(name, "_VSSystemKeychainTransfer succeeded");
    return true;
}

bool lv_sync_delete_user_views(int32_t uid) {
    const char* name = "removeUserSessionInternal";
    void* library = trustLibrary();
    using DeleteViews = int (*)(int32_t, int);
    auto deleteViews =
        library ? reinterpret_cast<DeleteViews>(::dlsym(library, "_VSSyncDeleteUserViews"))
                : nullptr;
    if (!deleteViews || deleteViews(uid, 0) == 0) {
        lockvaultd_log(name, "_VSSyncDeleteUserViews FAILED");
        return false;
    }
    lockvaultd_log(name, "_VSSyncDeleteUserViews Success");
    return true;
}

} // namespace lockvaultd
