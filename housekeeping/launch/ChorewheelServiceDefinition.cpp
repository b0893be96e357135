#include "housekeeping/launch/ChorewheelServiceDefinition.h"

#include "housekeeping/Chorewheel/ChorewheelActivity.h"
#include "platform/daemon/InstallDefinition.h"
#include "platform/svcmgr/Activity.h"

namespace chorewheel {

using platform::Dictionary;
namespace svcmgr = platform::svcmgr;

// Once a day; the program checks in and collects when it runs.
static Dictionary activities() {
    return Dictionary{{kChoreWheelActivity, Dictionary{{svcmgr::kActivityInterval, int64_t(86400)},
                                                       {svcmgr::kActivityRepeating, true}}}};
}

Dictionary ChorewheelServiceDefinition(const std::string& program) {
    return Dictionary{{"Identifier", kChorewheelServiceLabel},
                      {"Executable", program},
                      {"Activities", activities()},
                      // It ends by itself after one collection; until its run comes it waits.
                      {"ExitWhenIdle", false},
                      {"RestartOnExit", false}};
}

std::string ChorewheelBuiltProgramPath() {
    return CHOREWHEEL_PROGRAM_PATH;
}

platform::Status ChorewheelInstallServiceDefinition(const std::string& hostRoot) {
    return platform::daemon::installDefinition(
        hostRoot, ChorewheelServiceDefinition(ChorewheelBuiltProgramPath()));
}

} // namespace chorewheel
