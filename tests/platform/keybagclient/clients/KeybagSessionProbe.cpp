// Asks the keybag client library's device-mode, sign-in pane and stash calls once and prints
// "mode=<MultiUser|SingleUser|none> signin=<0|1> signinError=<code|none> stash=<result>".
#include "platform/keybagclient/KeybagSessionClient.h"

#include <cstdio>
#include <string>

int main() {
    using namespace platform::keybagclient;
    platform::Error modeError("", 0);
    auto mode = QLVUserTypeDeviceMode(nullptr, &modeError);
    std::string modeText = "none";
    if (mode) {
        auto value = mode->find(kQLVDeviceModeKey);
        if (value != mode->end() && value->second.isString())
            modeText = value->second.asString();
    }

    platform::Error signinError("", 0);
    bool signin = QLVUserSessionIsSigninPane(nullptr, &signinError);
    std::string signinErrorText =
        signinError.domain().empty() ? "none" : std::to_string(signinError.code());

    int stash = QLVKeyBagKeyStashLoad();
    std::printf("mode=%s signin=%d signinError=%s stash=%d\n", modeText.c_str(), signin ? 1 : 0,
                signinErrorText.c_str(), stash);
    return 0;
}
