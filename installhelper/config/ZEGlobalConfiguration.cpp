#include "installhelper/config/ZEGlobalConfiguration.h"

#include "installhelper/files/ZEFileManager.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/codesign/ProcessStatus.h"
#include "platform/containerclient/ContainerManagerClient.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DevicePath.h"
#include "platform/prefs/Preferences.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace installhelper {

static constexpr const char* kInit = "-[ZEGlobalConfiguration init]";

// The helper log directory: anyone may write there (the Part's 0777), but only an entry's
// owner may rename or remove it (sticky), so no user can swap the helper's logs for links.
static constexpr mode_t kHelperLogDirectoryMode = 01777;

ZEGlobalConfiguration& ZEGlobalConfiguration::sharedInstance() {
    static ZEGlobalConfiguration* configuration = new ZEGlobalConfiguration();
    return *configuration;
}

static std::optional<bool> booleanPreference(const char* key) {
    bool valid = false;
    bool value = platform::prefs::getAppBooleanValue(key, kZEInstallationPreferencesDomain, &valid);
    return valid ? std::optional<bool>(value) : std::nullopt;
}

ZEGlobalConfiguration::ZEGlobalConfiguration() {
    if (booleanPreference("LowerInstallPriority") == false) {
        lowerInstallPriority_ = false;
        ZELog(kZELogLevelNotice, kInit,
              "Not running installation at background priority because of a set default");
    }
    if (booleanPreference("SkipDeviceFamilyCheck") == true) {
        skipDeviceFamilyCheck_ = true;
        ZELog(kZELogLevelNotice, kInit, "Skipping device family check because of a set default");
    }
    if (booleanPreference("SkipThinningCheck") == true) {
        skipThinningCheck_ = true;
        ZELog(kZELogLevelNotice, kInit, "Skipping device thinning check because of a set default");
    }
    int64_t simultaneous = platform::prefs::getAppIntegerValue("SimultaneousInstallsNumber",
                                                               kZEInstallationPreferencesDomain);
    if (simultaneous > 0) {
        nSimultaneousInstallations_ = simultaneous;
        ZELog(kZELogLevelNotice, kInit, "Setting simultaneous installations allowed to %ld",
              long(simultaneous));
    }
}

bool ZEGlobalConfiguration::codeSigningEnforcementIsDisabled() {
    std::call_once(enforcementOnce_, [this] {
        if (booleanPreference("FakeCodeSigningNotDisabled") == true) {
            ZELog(kZELogLevelNotice, "-[ZEGlobalConfiguration codeSigningEnforcementIsDisabled]",
                  "Pref set to ignore code signing enforcement boot-args");
            return;
        }
        uint32_t flags = 0;
        if (platform::codesign::csops(::getpid(), platform::codesign::kCsOpsStatus, &flags,
                                      sizeof flags) != 0)
            return;
        codeSigningEnforcementIsDisabled_ = !(flags & platform::codesign::kCsStatusEnforcement);
    });
    return codeSigningEnforcementIsDisabled_;
}

bool ZEGlobalConfiguration::isInternalImageType() {
    std::call_once(internalOnce_,
                   [this] { isInternalImageType_ = QDGetBoolAnswer("InternalBuild"); });
    return isInternalImageType_;
}

std::optional<std::string> ZEGlobalConfiguration::alternateThinningModelIdentifier() const {
    platform::Value value =
        platform::prefs::copyAppValue("ThinnedAppVariantID", "com.velbin.cantrelstored");
    if (!value.isString())
        return std::nullopt;
    return value.asString();
}

FileURL ZEGlobalConfiguration::deviceDirectory(const std::string& devicePath) const {
    return FileURL::fileURLWithPath(platform::DevicePath(devicePath), true);
}

FileURL ZEGlobalConfiguration::stowdPath() const {
    return deviceDirectory("/private/var/stowd/");
}
FileURL ZEGlobalConfiguration::mobilePath() const {
    return deviceDirectory("/private/var/mobile/");
}
FileURL ZEGlobalConfiguration::rootPath() const {
    return deviceDirectory("/");
}

static FileURL under(const FileURL& base, const char* relative, bool isDirectory = true) {
    return base.URLByAppendingPathComponent(relative, isDirectory);
}

FileURL ZEGlobalConfiguration::coreServicesDirectory() const {
    return under(rootPath(), "System/Library/CoreServices");
}
FileURL ZEGlobalConfiguration::systemAppsDirectory() const {
    return under(rootPath(), "Applications");
}
FileURL ZEGlobalConfiguration::systemAppPlaceholdersDirectory() const {
    return under(rootPath(), "System/Library/AppPlaceholders");
}
FileURL ZEGlobalConfiguration::systemAppDetachedSignaturesDirectory() const {
    return under(rootPath(), "System/Library/AppSignatures");
}
FileURL ZEGlobalConfiguration::internalAppsDirectory() const {
    return under(rootPath(), "VelbinInternal/Applications");
}
FileURL ZEGlobalConfiguration::developerAppsDirectory() const {
    return under(rootPath(), "Developer/Applications");
}
FileURL ZEGlobalConfiguration::factoryMountDirectory() const {
    return under(rootPath(), "private/var/factory_mount/");
}
FileURL ZEGlobalConfiguration::systemFrameworksRootDirectory() const {
    return under(rootPath(), "System/Library");
}
FileURL ZEGlobalConfiguration::internalFrameworksRootDirectory() const {
    return under(rootPath(), "VelbinInternal");
}
FileURL ZEGlobalConfiguration::oldContainerPath() const {
    return under(mobilePath(), "Applications");
}
FileURL ZEGlobalConfiguration::oldDataDirectoryPath() const {
    return under(mobilePath(), "Library/Berthkit");
}
FileURL ZEGlobalConfiguration::oldLoggingPath() const {
    return under(mobilePath(), "Library/Logs/Berthkit");
}
FileURL ZEGlobalConfiguration::oldArchiveDirectory() const {
    return under(mobilePath(), "Media/ApplicationArchives");
}
FileURL ZEGlobalConfiguration::dataDirectoryPath() const {
    return under(stowdPath(), "Library/Berthkit");
}
FileURL ZEGlobalConfiguration::roleUserMigrationMarkerFilePath() const {
    return under(dataDirectoryPath(), "RoleUserMigration.plist", false);
}

// Makes the directory with its parents; a failure is logged with text and otherwise ignored.
static void makeDirectory(const FileURL& url, mode_t mode, int protectionClass,
                          const char* function, const char* text) {
    platform::Error error;
    if (!ZEFileManager::defaultManager().createDirectoryAtURL(url, true, mode, protectionClass,
                                                              &error))
        ZELog(kZELogLevelError, function, text, url.path(), error);
}

FileURL ZEGlobalConfiguration::cachesDirectory() {
    std::lock_guard lock(lock_);
    FileURL url = under(stowdPath(), "Library/Caches");
    makeDirectory(url, 0755, -1, "-[ZEGlobalConfiguration cachesDirectory]",
                  "Failed to create data dir at \"%@\": %@");
    return url;
}

FileURL ZEGlobalConfiguration::stagingRoot() {
    std::lock_guard lock(lock_);
    FileURL url = under(cachesDirectory(), "com.velbin.mobile.stowd.staging");
    makeDirectory(url, 0755, 4, "-[ZEGlobalConfiguration stagingRoot]",
                  "Failed to create staging root at \"%@\": %@");
    return url;
}

FileURL ZEGlobalConfiguration::logDirectoryPath() const {
    return under(stowdPath(), "Library/Logs/Berthkit");
}

FileURL ZEGlobalConfiguration::logDirectory() {
    FileURL url = logDirectoryPath();
    makeDirectory(url, 0755, 4, "-[ZEGlobalConfiguration logDirectory]",
                  "Failed to create log directory at \"%@\": %@");
    return url;
}

// The mode asked for, whatever the umask made of it; the directory itself, never a link.
static void setHelperLogDirectoryMode(const FileURL& url) {
    int fd = ::open(url.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != kHelperLogDirectoryMode &&
        ::fchmod(fd, kHelperLogDirectoryMode) != 0)
        ZELog(kZELogLevelError, "-[ZEGlobalConfiguration helperLogDirectory]",
              "Could not chmod %s: %s", url.path(), std::strerror(errno));
    ::close(fd);
}

FileURL ZEGlobalConfiguration::helperLogDirectory() {
    static constexpr const char* kFn = "-[ZEGlobalConfiguration helperLogDirectory]";
    FileURL url;
    {
        std::lock_guard lock(helperLogLock_);
        if (!helperLogDirectory_) {
            uint64_t error = 0;
            char* path = platform::containerclient::container_system_group_path_for_identifier(
                nullptr, kZEHelperLogsSystemGroup, &error);
            if (!path) {
                ZELog(kZELogLevelError, kFn, "Failed to retrieve system group container: %llu",
                      (unsigned long long)error);
                return {};
            }
            helperLogDirectory_ = under(FileURL::fileURLWithPath(path, true), "Library/Logs");
            std::free(path);
        }
        url = *helperLogDirectory_;
    }
    makeDirectory(url, kHelperLogDirectoryMode, -1, kFn,
                  "Failed to create helper log directory at \"%@\": %@");
    setHelperLogDirectoryMode(url);
    return url;
}

std::vector<std::string> ZEGlobalConfiguration::appUserDataItemNames() const {
    return {"Documents", "Library", "tmp", "Tillkit"};
}

std::set<std::string> ZEGlobalConfiguration::installationBlacklist() const {
    return {"com.velbin.Lumora6Updater"};
}

std::vector<FileURL> ZEGlobalConfiguration::allFrameworksDirectories() {
    std::call_once(frameworksOnce_, [this] {
        allFrameworksDirectories_ = std::vector<FileURL>{
            under(systemFrameworksRootDirectory(), "Frameworks"),
            under(systemFrameworksRootDirectory(), "PrivateFrameworks"),
            under(internalFrameworksRootDirectory(), "Frameworks"),
            under(internalFrameworksRootDirectory(), "PrivateFrameworks"),
        };
    });
    return *allFrameworksDirectories_;
}

} // namespace installhelper
