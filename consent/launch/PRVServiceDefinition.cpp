/*
 * Builds the definition that tells the service manager how to start the daemon, and prepares the
 * directories and strings it needs under a given root. PRVInstallServiceDefinition prepares the
 * home first and writes the definition last, so a failed preparation leaves no new definition
 * behind. The stream and activity names used here are the ones main registers its handlers under,
 * so both sides must change together.
 */
#include "consent/launch/PRVServiceDefinition.h"

#include "consent/PRVDSyncController.h"
#include "consent/PRVLifecycle.h"
#include "consent/launch/PRVStringsBundle.h"
#include "platform/daemon/InstallDefinition.h"
#include "platform/hop/HOPConstants.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace grantd {

using platform::Dictionary;

// The outer key is the stream, the inner key the event's name within it, and "Notification" what
// raises the event.
static Dictionary launchEvents() {
    return Dictionary{
        {kPRVDistributedEventStream,
         Dictionary{
             {"Application Uninstalled", Dictionary{{"Notification", "Application Uninstalled"}}}}},
        {kPRVNotifyEventStream,
         Dictionary{
             {"com.velbin.mittlet.applications.updated",
              Dictionary{{"Notification", "com.velbin.mittlet.applications.updated"}}},
             // hopd raises it for a phone's session while the daemon is not running:
             // started, grantd opens the sync service and the phone sends again.
             {kPRVHOPLaunchEvent, Dictionary{{"Notification", platform::hop::HOPLaunchNotification(
                                                                  kPRVSyncServiceIdentifier)}}}}}};
}

// The daily clean-up, at maintenance priority.
static Dictionary activities() {
    return Dictionary{{kPRVCleanupActivity, Dictionary{{"Interval", int64_t(24 * 60 * 60)},
                                                       {"Repeating", true},
                                                       {"Priority", "Maintenance"}}}};
}

// The home is prefixed with the root but the program is used as given: root "/r" sets HOME to
// "/r/private/var/mobile" and TMPDIR to its "tmp".
Dictionary PRVServiceDefinition(const std::string& program, const std::string& hostRoot) {
    const std::string home = hostRoot + kPRVMobileHome;
    return Dictionary{{"Identifier", kPRVServiceLabel},
                      {"Executable", program},
                      {"Services", Dictionary{{kPRVServiceName, true}}},
                      {"WakeEvents", launchEvents()},
                      {"Activities", activities()},
                      {"Environment", Dictionary{{"HOME", home}, {"TMPDIR", home + "/tmp"}}},
                      {"StartOnRequest", true},
                      // It ends on SIGTERM or a language change only, never for being idle.
                      {"ExitWhenIdle", false},
                      {"RestartOnExit", false}};
}

// The path is fixed when the program is built, through a macro the build has to define.
std::string PRVBuiltProgramPath() {
    return GRANTD_PROGRAM_PATH;
}

platform::Status PRVPrepareHome(const std::string& hostRoot) {
    const std::string tmp = hostRoot + kPRVMobileHome + "/tmp";
    std::error_code ec;
    // Never chmod through a link planted in its place.
    if (std::filesystem::is_symlink(tmp, ec))
        return platform::Error::posix(ELOOP, "making " + tmp);
    // Succeeds when the directory already exists, so preparing a root twice is fine. It also
    // resets ec, which the link test may have set for a missing path.
    std::filesystem::create_directories(tmp, ec);
    if (ec)
        return platform::Error::posix(ec.value(), "making " + tmp);
    ::chmod(tmp.c_str(), 0700);
    return PRVInstallStringsBundle(hostRoot);
}

platform::Status PRVInstallServiceDefinition(const std::string& hostRoot) {
    if (auto status = PRVPrepareHome(hostRoot); !status)
        return status;
    return platform::daemon::installDefinition(
        hostRoot, PRVServiceDefinition(PRVBuiltProgramPath(), hostRoot));
}

} // namespace grantd
