/*
 * Builds the dictionary that describes hopd as a service and passes it to the installer for a
 * given host root. The install call fills it with the program path and no arguments, and returns
 * the installer's status unchanged.
 */
#include "platform/hop/daemon/HOPServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"
#include "platform/hop/HOPConstants.h"

namespace hopd {

using platform::Array;
using platform::Dictionary;

Dictionary HOPServiceDefinition(const std::string& program,
                                const std::vector<std::string>& arguments) {
    Array args(arguments.begin(), arguments.end());
    return Dictionary{{"Identifier", platform::hop::kHOPServiceLabel},
                      {"Executable", program},
                      {"Arguments", args},
                      {"Services", Dictionary{{platform::hop::kHOPTubeServiceName, true}}},
                      {"StartOnRequest", false},
                      {"StartWhenLoaded", true},
                      {"RestartOnExit", true}};
}

std::string HOPBuiltProgramPath() {
    // A macro set when building, so the definition names the same path whichever hostRoot it is
    // installed under.
    return HOPD_PROGRAM_PATH;
}

platform::Status HOPInstallServiceDefinition(const std::string& hostRoot) {
    return platform::daemon::installDefinition(hostRoot, HOPServiceDefinition(HOPBuiltProgramPath()));
}

} // namespace hopd
