#include "platform/activityscheduler/TASInstall.h"

#include "platform/foundation/BuiltFileInstall.h"

namespace platform::activityscheduler {

Status installActivityScheduler(const std::string& hostRoot) {
    return installBuiltFile(VELBIN_TAS_LIBRARY, hostRoot + kTASLibraryPath,
                            "the scheduler library");
}

} // namespace platform::activityscheduler
