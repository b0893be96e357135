// The unlock screen's stand-in. A scripted ending, read from
// <root>/.sim/alternateapps/com.velbin.Gatescreen.status and consumed (so the next launch
// goes on), comes first: "<n>" exits with n, "signal <n>" ends it by that signal. Otherwise it
// stays until the device has been unlocked since boot, then exits 0.
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/keybagclient/KeybagClient.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kScript = "/.sim/alternateapps/com.velbin.Gatescreen.status";

void followScript() {
    std::string path = platform::DevicePath(kScript);
    auto script = platform::readFileNoFollow(path, 64);
    if (!script.ok())
        return;
    ::unlink(path.c_str());
    int value = 0;
    if (std::sscanf(script->c_str(), "signal %d", &value) == 1) {
        std::signal(value, SIG_DFL);
        ::raise(value);
    }
    if (std::sscanf(script->c_str(), "%d", &value) == 1)
        _exit(value);
}

} // namespace

int main() {
    followScript();
    // The user's unlock is what ends it; nothing else here can tell of one.
    while (QLVDeviceUnlockedSinceBoot() != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
}
