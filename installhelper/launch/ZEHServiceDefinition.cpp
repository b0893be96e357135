#include "installhelper/launch/ZEHServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"

#include <cerrno>
#include <unistd.h>

namespace installhelper {

using platform::Dictionary;

// The install daemon's user and its home, where it keeps its caches and staging root.
static constexpr uid_t kInstallDaemonUser = 33;
static constexpr const char* kInstallDaemonHome = "/private/var/stowd";

Dictionary ZEHServiceDefinition(const std::string& program) {
    return Dictionary{{"Identifier", kZEHServiceLabel},
                      {"Executable", program},
                      {"Services", Dictionary{{"com.velbin.Bundlewright", true}}},
                      {"StartOnRequest", true}};
}

std::string ZEHBuiltProgramPath() {
    return BUNDLEWRIGHT_PROGRAM_PATH;
}

platform::Status ZEHRestoreInstallDaemonHome(const std::string& hostRoot) {
    const std::string home = hostRoot + kInstallDaemonHome;
    // Only the superuser gives files away; a root restored by another user keeps its owner.
    if (::geteuid() == 0 && ::chown(home.c_str(), kInstallDaemonUser, kInstallDaemonUser) != 0)
        return platform::Error::posix(errno, "cannot give " + home + " to the install daemon");
    return {};
}

platform::Status ZEHInstallServiceDefinition(const std::string& hostRoot) {
    PLATFORM_TRY(ZEHRestoreInstallDaemonHome(hostRoot));
    return platform::daemon::installDefinition(hostRoot, ZEHServiceDefinition(ZEHBuiltProgramPath()));
}

} // namespace installhelper
