/*
 * Installs the two built programs under the root, each named by its bundle identifier, which is
 * the file name TRXAlternateSystemApp::activate looks up.
 */
#include "platform/appstate/AlternateSystemAppsInstall.h"

#include "platform/appstate/TRXAlternateSystemApp.h"
#include "platform/foundation/BuiltFileInstall.h"

namespace platform::appstate {

Status installAlternateSystemApps(const std::string& hostRoot) {
    const std::string directory = hostRoot + kAlternateSystemAppsDirectory + "/";
    // A failure here returns at once, so the monitor is placed only after the unlock screen.
    if (auto placed = installBuiltFile(VELBIN_GATESCREEN_PROGRAM, directory + kGatescreenBundleId,
                                       "Gatescreen");
        !placed)
        return placed;
    return installBuiltFile(VELBIN_RELOCATEKIT_MONITOR_PROGRAM,
                            directory + kRelocatekitMonitorBundleId, "RelocatekitMonitor");
}

} // namespace platform::appstate
