#include "housekeeping/launch/HTServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"

namespace hoardtrim {

using platform::Dictionary;

Dictionary HTServiceDefinition(const std::string& program) {
    return Dictionary{
        {"Identifier", kHTServiceLabel},
        {"Executable", program},
        {"Services", Dictionary{{"com.velbin.mobile.hoard_purge_app_container_caches", true},
                                {"com.velbin.mobile.hoard_purge_managed_assets", true}}},
        {"StartOnRequest", true},
        // It never exits: a purge may come at any time and must not wait for a start.
        {"Environment", Dictionary{{"VELBIN_IDLE_EXIT_SECONDS", "0"}}}};
}

std::string HTBuiltProgramPath() {
    return HOARDTRIM_PROGRAM_PATH;
}

platform::Status HTInstallServiceDefinition(const std::string& hostRoot) {
    return platform::daemon::installDefinition(hostRoot, HTServiceDefinition(HTBuiltProgramPath()));
}

} // namespace hoardtrim
