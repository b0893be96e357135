#include "tools/watch/WatchCommands.h"

#include <cstdio>

#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"

namespace watch {

// Strings quoted and booleans in words, so an empty string or a flag reads plainly.
static std::string answerText(const platform::Value& value) {
    if (value.isString())
        return "\"" + value.asString() + "\"";
    if (value.isBool())
        return value.asBool() ? "true" : "false";
    return value.description();
}

static int failed(const char* what, const platform::Error& error) {
    std::fprintf(stderr, "watch: %s failed: %s\n", what, error.localizedDescription().c_str());
    return 1;
}

int restore(const std::string& root) {
    if (auto status = platform::createFreshDeviceRoot(root); !status)
        return failed("restore", status.error());
    std::printf("restored a device root at %s\n", root.c_str());
    return 0;
}

int boot(const std::string& root) {
    if (auto status = platform::simulateBoot(root); !status)
        return failed("boot", status.error());
    std::printf("boot %lld, session %s\n", static_cast<long long>(platform::bootCount(root)),
                platform::bootSessionUuid(root).c_str());
    return 0;
}

int layout(const std::string& root) {
    std::fputs(platform::describeDeviceRoot(root).c_str(), stdout);
    return 0;
}

int answers(const std::string& root) {
    platform::setDeviceRoot(root);
    for (const auto& [key, value] : platform::devinfo::copyAllAnswers()) {
        std::printf("%s = %s\n", key.c_str(), answerText(value).c_str());
    }
    std::printf("boot count = %lld\n", static_cast<long long>(platform::bootCount(root)));
    return 0;
}

} // namespace watch
