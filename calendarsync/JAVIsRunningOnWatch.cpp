#include "calendarsync/JAVIsRunningOnWatch.h"

#include "platform/foundation/DevicePath.h"

#include <atomic>
#include <filesystem>

static constexpr const char* kPhoneHomeScreenJob =
    "/System/Library/ServiceDefinitions/com.velbin.Launchyard.plist";

// -1 none, else 0 or 1.
static std::atomic<int> testingValue{-1};

static bool checkJobFile() {
    std::error_code error;
    return !std::filesystem::exists(platform::DevicePath(kPhoneHomeScreenJob), error);
}

bool JAVIsRunningOnWatch() {
    int forced = testingValue.load();
    if (forced >= 0)
        return forced == 1;
    static const bool onWatch = checkJobFile();
    return onWatch;
}

void JAVSetRunningOnWatchForTesting(std::optional<bool> value) {
    testingValue = value ? int(*value) : -1;
}
