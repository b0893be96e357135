/*
 * Answers two yes-or-no questions about the device by asking the keybag client and logging its
 * error and result at debug level.
 */
#include "platform/migration/KQEnvironmentCarryOver.h"

#include "platform/keybagclient/KeybagSessionClient.h"
#include "platform/migration/KQLog.h"

namespace platform::migration {

bool deviceModeIsMultiUser(const KQEnvironment&) {
    platform::Error error;
    auto mode = QLVUserTypeDeviceMode(nullptr, &error);
    platform::Value result = mode ? platform::Value(*mode) : platform::Value();
    // Logged before the check, so a failed query leaves its error in the log too.
    _KQLogFunc(7, "QLVUserTypeDeviceMode returned error %@ result %@", error, result);
    // A failed query, a missing mode entry and one that is no string all count as not multi-user.
    if (!mode)
        return false;
    auto it = mode->find(platform::keybagclient::kQLVDeviceModeKey);
    return it != mode->end() && it->second.isString() &&
           it->second.asString() == platform::keybagclient::kQLVDeviceModeMultiUser;
}

bool userSessionIsSigninPane(const KQEnvironment&) {
    platform::Error error;
    bool answer = QLVUserSessionIsSigninPane(nullptr, &error);
    _KQLogFunc(7, "QLVUserSessionIsSigninPane returned error %@ result %@", error,
               platform::Value(answer));
    // The error reaches only the log; a caller sees just the boolean.
    return answer;
}

} // namespace platform::migration
