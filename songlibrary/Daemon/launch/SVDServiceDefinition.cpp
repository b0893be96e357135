/*
 * Builds the dictionary that describes the daemon to the service manager and installs it under a
 * given root. The definition joins a maintenance activity and a wake event, each from its own
 * helper, with fixed settings and the program path set at build time. Installing prepares the
 * media folder first and hands over the definition only if that worked.
 */
#include "songlibrary/Daemon/launch/SVDServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"
#include "platform/prefs/Preferences.h"
#include "platform/svcmgr/Activity.h"
#include "songlibrary/Daemon/service/SVDEnvironment.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"

#include <cerrno>
#include <filesystem>

namespace songvaultd {

using platform::Dictionary;
namespace svcmgr = platform::svcmgr;

namespace {

// Daily, while the screen is asleep; the daemon checks in and maintains when it runs.
Dictionary activities() {
    return Dictionary{{kSVDMaintenanceActivityName,
                       Dictionary{{svcmgr::kActivityPriority, svcmgr::kActivityPriorityMaintenance},
                                  {svcmgr::kActivityRepeating, true},
                                  {svcmgr::kActivityInterval, int64_t(86400)},
                                  {svcmgr::kActivityRequireScreenSleep, true}}}};
}

// Started after a migration, so the library is looked at before anyone asks for it.
Dictionary launchEvents() {
    // One name serves both as the event's key and as the notification it waits for.
    constexpr const char* kMigrationDidFinish = "com.velbin.carryover.migrationDidFinish";
    return Dictionary{
        {kSVDLaunchEventStream,
         Dictionary{{kMigrationDidFinish, Dictionary{{"Notification", kMigrationDidFinish}}}}}};
}

} // namespace

Dictionary SVDServiceDefinition(const std::string& program) {
    return Dictionary{{"Identifier", kSVDServiceLabel},
                      {"Executable", program},
                      {"User", int64_t(platform::prefs::kMobileUser)},
                      {"Services", Dictionary{{kSVSongvaultServiceName, true},
                                              {kSVDHoardpurgeServiceName, true}}},
                      {"Activities", activities()},
                      {"WakeEvents", launchEvents()},
                      {"StartOnRequest", true},
                      {"RestartOnExit", false}};
}

std::string SVDBuiltProgramPath() {
    return SONGVAULTD_PROGRAM_PATH;
}

platform::Status SVDInstallServiceDefinition(const std::string& hostRoot) {
    const std::string media = hostRoot + kSVDMediaRoot;
    std::error_code ec;
    // The last character is dropped so that a folder given as /r/Media/ is tested as /r/Media:
    // with the slash kept, the system would follow a link and report the folder behind it. A
    // folder that doesn't exist yet is no link and goes on to be created.
    if (std::filesystem::is_symlink(media.substr(0, media.size() - 1), ec))
        return platform::Error::posix(ELOOP, "making " + media);
    // A folder that is already there is no error, so a repeated install passes this step.
    std::filesystem::create_directories(media, ec);
    if (ec)
        return platform::Error::posix(ec.value(), "making " + media);
    return platform::daemon::installDefinition(hostRoot,
                                               SVDServiceDefinition(SVDBuiltProgramPath()));
}

} // namespace songvaultd
