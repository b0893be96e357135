/*
 * Turns the keybag client's mode dictionary into a yes or no: just an exact match with the
 * multi-user mode string gives true, and other strings mean single-user.
 */
#include "housekeeping/Hoardtrim/HTDeviceMode.h"

#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "platform/keybagclient/KeybagSessionClient.h"

namespace hoardtrim {

namespace kb = platform::keybagclient;

bool deviceIsMultiUser() {
    platform::Error error;
    auto mode = QLVUserTypeDeviceMode(nullptr, &error);
    if (!mode) {
        purgeLog().error("QLVUserTypeDeviceMode error: %@", error);
        return false;
    }
    return platform::getOr<std::string>(*mode, kb::kQLVDeviceModeKey, "") ==
           kb::kQLVDeviceModeMultiUser;
}

} // namespace hoardtrim
