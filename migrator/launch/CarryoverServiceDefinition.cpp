/*
 * Builds the property dictionary that describes the service and installs it under a host root. The
 * installer feeds the built-in program path through the dictionary builder, so the two stay in
 * step.
 */
#include "migrator/launch/CarryoverServiceDefinition.h"

#include "migrator/KQMigratorProxy.h"
#include "platform/daemon/InstallDefinition.h"

namespace carryover {

platform::Dictionary CarryoverServiceDefinition(const std::string& program) {
    // The Services key has to match the name that main passes to serveMessages.
    return platform::Dictionary{{"Identifier", kCarryoverServiceLabel},
                                {"Executable", program},
                                {"Services", platform::Dictionary{{kKQMigratorServiceName, true}}},
                                {"StartOnRequest", true},
                                {"ExitWhenIdle", false},
                                {"RestartOnExit", false}};
}

std::string CarryoverBuiltProgramPath() {
    return CARRYOVER_PROGRAM_PATH;
}

platform::Status CarryoverInstallServiceDefinition(const std::string& hostRoot) {
    return platform::daemon::installDefinition(
        hostRoot, CarryoverServiceDefinition(CarryoverBuiltProgramPath()));
}

} // namespace carryover
