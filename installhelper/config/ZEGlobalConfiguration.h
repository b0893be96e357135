#pragma once

#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace installhelper {

using platform::fs::FileURL;

// Identifier -> the bundle's Info.plist reduced to its identifier and version, with the
// bundle's URL (a path string) under kZEBundleURLKey.
using ZEBundleMap = platform::Dictionary;
inline constexpr const char* kZEBundleURLKey = "com.velbin.Berthkit.bundleURL";

inline constexpr const char* kZEInstallationPreferencesDomain = "com.velbin.mobile.installation";
inline constexpr const char* kZEHelperLogsSystemGroup = "systemgroup.com.velbin.bundlewrightlogs";

// The install helper's settings and well-known places. Paths are host paths beneath the
// device root. Nothing here fails to its caller: directories that cannot be made are logged
// and their URLs returned all the same.
class ZEGlobalConfiguration {
public:
    static ZEGlobalConfiguration& sharedInstance();
    // Reads the installation preferences; the shared instance is made once, tests make more.
    ZEGlobalConfiguration();
    ZEGlobalConfiguration(const ZEGlobalConfiguration&) = delete;
    ZEGlobalConfiguration& operator=(const ZEGlobalConfiguration&) = delete;

    bool codeSigningEnforcementIsDisabled();
    bool isInternalImageType();
    bool lowerInstallPriority() const { return lowerInstallPriority_; }
    bool skipDeviceFamilyCheck() const { return skipDeviceFamilyCheck_; }
    bool skipThinningCheck() const { return skipThinningCheck_; }
    int64_t nSimultaneousInstallations() const { return nSimultaneousInstallations_; }
    // Read on every call.
    std::optional<std::string> alternateThinningModelIdentifier() const;

    uint32_t uid() const { return 33; }
    uint32_t gid() const { return 33; }
    FileURL stowdPath() const;
    FileURL mobilePath() const;
    FileURL rootPath() const;

    FileURL coreServicesDirectory() const;
    FileURL systemAppsDirectory() const;
    FileURL systemAppPlaceholdersDirectory() const;
    FileURL systemAppDetachedSignaturesDirectory() const;
    FileURL internalAppsDirectory() const;
    FileURL developerAppsDirectory() const;
    FileURL factoryMountDirectory() const;
    FileURL systemFrameworksRootDirectory() const;
    FileURL internalFrameworksRootDirectory() const;
    FileURL oldContainerPath() const;
    FileURL oldDataDirectoryPath() const;
    FileURL oldLoggingPath() const;
    FileURL oldArchiveDirectory() const;
    FileURL dataDirectoryPath() const;
    FileURL roleUserMigrationMarkerFilePath() const;
    // Where logDirectory() makes the install daemon's log directory; not made.
    FileURL logDirectoryPath() const;

    // Made (with parents) on every query.
    FileURL cachesDirectory();
    FileURL stagingRoot();
    FileURL logDirectory();
    // The helper's log directory in its system group container, 01777; none (and asked
    // again next time) while the container manager cannot say where the group is.
    FileURL helperLogDirectory();

    std::vector<std::string> appUserDataItemNames() const;
    std::set<std::string> installationBlacklist() const;
    std::vector<FileURL> allFrameworksDirectories();

    std::optional<ZEBundleMap> coreServicesAppBundleIDToInfoMap();
    std::optional<ZEBundleMap> systemAppBundleIDToInfoMap();
    std::optional<ZEBundleMap> systemAppPlaceholderBundleIDToInfoMap();
    std::optional<ZEBundleMap> internalAppBundleIDToInfoMap();
    ZEBundleMap diskImageAppBundleIDToInfoMap();
    std::set<std::string> builtInApplicationBundleIDs();
    std::set<std::string> systemAppPlaceholderBundleIDs();
    std::set<std::string> systemAppPlaceholderPluginBundleIDs();
    std::set<std::string> systemAppPlaceholderTUBEServiceBundleIDs();

    // Device paths of the mount points of attached disk images.
    std::vector<std::string> diskImageMountPoints();
    std::vector<FileURL> diskImageApplicationsDirectories();

    std::optional<ZEBundleMap> _bundleIDMapForBundlesInDirectory(const FileURL& directory,
                                                                 const std::string& extension);
    std::optional<ZEBundleMap> _bundleIDMapForAppsInDirectory(const FileURL& directory);
    // Mounted-from device ("/dev/disk2") -> mount point (a device path).
    std::optional<std::map<std::string, std::string>> _mountFromToOnMap();
    std::optional<std::string> _mountPointForDevice(uint32_t deviceObject,
                                                    const std::map<std::string, std::string>& map);

private:
    FileURL deviceDirectory(const std::string& devicePath) const;
    std::optional<ZEBundleMap> cachedMap(std::optional<ZEBundleMap>& field,
                                         const FileURL& directory);
    std::set<std::string> placeholderChildIDs(std::optional<std::set<std::string>>& field,
                                              const char* subdirectory, const char* extension);

    bool codeSigningEnforcementIsDisabled_ = false;
    bool isInternalImageType_ = false;
    bool lowerInstallPriority_ = true;
    bool skipDeviceFamilyCheck_ = false;
    bool skipThinningCheck_ = false;
    std::optional<FileURL> helperLogDirectory_;
    std::optional<std::vector<FileURL>> allFrameworksDirectories_;
    std::optional<ZEBundleMap> coreServicesAppBundleIDToInfoMap_;
    std::optional<ZEBundleMap> systemAppBundleIDToInfoMap_;
    std::optional<ZEBundleMap> systemAppPlaceholderBundleIDToInfoMap_;
    std::optional<ZEBundleMap> internalAppBundleIDToInfoMap_;
    std::optional<std::set<std::string>> systemAppPlaceholderBundleIDs_;
    std::optional<std::set<std::string>> systemAppPlaceholderPluginBundleIDs_;
    std::optional<std::set<std::string>> systemAppPlaceholderTUBEServiceBundleIDs_;
    int64_t nSimultaneousInstallations_ = 4;

    std::recursive_mutex lock_;
    std::mutex helperLogLock_;
    std::once_flag enforcementOnce_;
    std::once_flag internalOnce_;
    std::once_flag frameworksOnce_;
};

} // namespace installhelper
