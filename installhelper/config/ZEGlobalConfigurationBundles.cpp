#include "installhelper/config/ZEGlobalConfiguration.h"

#include <cerrno>
#include <cstring>

#include "installhelper/files/ZEFileManager.h"
#include "installhelper/utilities/ZEInfoPlist.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/foundation/DevicePath.h"
#include "platform/simkernel/KernelClient.h"
#include "platform/simkernel/KernelFacilities.h"

namespace installhelper {

static bool hasExtension(const FileURL& url, const std::string& extension) {
    std::string name = url.lastPathComponent();
    size_t dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot + 1, std::string::npos, extension) == 0;
}

std::optional<ZEBundleMap>
ZEGlobalConfiguration::_bundleIDMapForBundlesInDirectory(const FileURL& directory,
                                                         const std::string& extension) {
    static constexpr const char* kFn =
        "-[ZEGlobalConfiguration _bundleIDMapForBundlesInDirectory:withExtension:]";
    platform::Error error;
    auto children =
        ZEFileManager::defaultManager().urlsForItemsInDirectoryAtURL(directory, true, &error);
    if (!children) {
        if (error.domain() == platform::kPOSIXErrorDomain && error.code() == ENOENT)
            return ZEBundleMap();
        ZELog(kZELogLevelError, kFn, "Failed to search for apps in %@ : %@", directory.path(),
              error);
        return std::nullopt;
    }
    static const std::vector<std::string> kKeys{"BQBundleIdentifier", "BQBundleVersion"};
    ZEBundleMap map;
    for (const auto& child : *children) {
        if (!hasExtension(child, extension))
            continue;
        auto info = ZELoadInfoPlist(child, &kKeys);
        if (!info) {
            ZELog(kZELogLevelDebug, kFn, "Failed to load Info.plist from bundle %@", child.path());
            continue;
        }
        const std::string* identifier = platform::get<std::string>(*info, "BQBundleIdentifier");
        if (!identifier) {
            ZELog(kZELogLevelDebug, kFn, "Failed to get BQBundleIdentifier from bundle %@",
                  child.path());
            continue;
        }
        std::string key = *identifier;
        (*info)[kZEBundleURLKey] = child.path();
        map[key] = std::move(*info);
    }
    return map;
}

std::optional<ZEBundleMap> ZEGlobalConfiguration::_bundleIDMapForAppsInDirectory(const FileURL& directory) {
    return _bundleIDMapForBundlesInDirectory(directory, "app");
}

std::optional<ZEBundleMap> ZEGlobalConfiguration::cachedMap(std::optional<ZEBundleMap>& field,
                                                            const FileURL& directory) {
    std::lock_guard lock(lock_);
    if (!field)
        field = _bundleIDMapForAppsInDirectory(directory);
    return field;
}

std::optional<ZEBundleMap> ZEGlobalConfiguration::coreServicesAppBundleIDToInfoMap() {
    return cachedMap(coreServicesAppBundleIDToInfoMap_, coreServicesDirectory());
}
std::optional<ZEBundleMap> ZEGlobalConfiguration::systemAppBundleIDToInfoMap() {
    return cachedMap(systemAppBundleIDToInfoMap_, systemAppsDirectory());
}
std::optional<ZEBundleMap> ZEGlobalConfiguration::systemAppPlaceholderBundleIDToInfoMap() {
    return cachedMap(systemAppPlaceholderBundleIDToInfoMap_, systemAppPlaceholdersDirectory());
}
std::optional<ZEBundleMap> ZEGlobalConfiguration::internalAppBundleIDToInfoMap() {
    return cachedMap(internalAppBundleIDToInfoMap_, internalAppsDirectory());
}

static void addKeys(std::set<std::string>& into, const std::optional<ZEBundleMap>& map) {
    if (!map)
        return;
    for (const auto& [identifier, info] : *map)
        into.insert(identifier);
}

std::set<std::string> ZEGlobalConfiguration::builtInApplicationBundleIDs() {
    std::set<std::string> identifiers;
    addKeys(identifiers, systemAppBundleIDToInfoMap());
    addKeys(identifiers, internalAppBundleIDToInfoMap());
    addKeys(identifiers, diskImageAppBundleIDToInfoMap());
    return identifiers;
}

std::set<std::string> ZEGlobalConfiguration::systemAppPlaceholderBundleIDs() {
    std::lock_guard lock(lock_);
    if (!systemAppPlaceholderBundleIDs_) {
        std::set<std::string> identifiers;
        addKeys(identifiers, systemAppPlaceholderBundleIDToInfoMap());
        systemAppPlaceholderBundleIDs_ = std::move(identifiers);
    }
    return *systemAppPlaceholderBundleIDs_;
}

std::set<std::string>
ZEGlobalConfiguration::placeholderChildIDs(std::optional<std::set<std::string>>& field,
                                           const char* subdirectory, const char* extension) {
    std::lock_guard lock(lock_);
    if (field)
        return *field;
    std::set<std::string> identifiers;
    auto placeholders = systemAppPlaceholderBundleIDToInfoMap();
    for (const auto& [identifier, info] : placeholders ? *placeholders : ZEBundleMap()) {
        const std::string* bundle =
            info.isDictionary() ? platform::get<std::string>(info.asDictionary(), kZEBundleURLKey)
                                : nullptr;
        if (!bundle)
            continue;
        FileURL directory =
            FileURL::fileURLWithPath(*bundle, true).URLByAppendingPathComponent(subdirectory, true);
        addKeys(identifiers, _bundleIDMapForBundlesInDirectory(directory, extension));
    }
    field = std::move(identifiers);
    return *field;
}

std::set<std::string> ZEGlobalConfiguration::systemAppPlaceholderPluginBundleIDs() {
    return placeholderChildIDs(systemAppPlaceholderPluginBundleIDs_, "PlugIns", "appex");
}

std::set<std::string> ZEGlobalConfiguration::systemAppPlaceholderTUBEServiceBundleIDs() {
    return placeholderChildIDs(systemAppPlaceholderTUBEServiceBundleIDs_, "TUBEServices", "tube");
}

std::optional<std::map<std::string, std::string>> ZEGlobalConfiguration::_mountFromToOnMap() {
    auto mounts = platform::simkernel::mountTable();
    if (mounts.empty()) {
        ZELog(kZELogLevelError, "-[ZEGlobalConfiguration _mountFromToOnMap]",
              "Failed to get mount info: %s", std::strerror(EIO));
        return std::nullopt;
    }
    std::map<std::string, std::string> map;
    for (const auto& mount : mounts)
        map[mount.mountedFrom] = mount.mountOnName;
    return map;
}

namespace {

// Releases a registry object on every way out.
class ScopedDKObject {
public:
    explicit ScopedDKObject(DKObject object) : object_(object) {}
    ~ScopedDKObject() {
        if (object_)
            DKObjectRelease(object_);
    }
    ScopedDKObject(const ScopedDKObject&) = delete;
    ScopedDKObject& operator=(const ScopedDKObject&) = delete;
    DKObject get() const { return object_; }

private:
    DKObject object_;
};

} // namespace

std::optional<std::string>
ZEGlobalConfiguration::_mountPointForDevice(uint32_t deviceObject,
                                            const std::map<std::string, std::string>& map) {
    DKIterator iterator = 0;
    if (DKRegistryEntryCreateIterator(deviceObject, kDKServicePlane, kDKRegistryIterateRecursively,
                                      &iterator) != kDKReturnSuccess) {
        ZELog(kZELogLevelError, "-[ZEGlobalConfiguration _mountPointForDevice:mountFromToOnMap:]",
              "DKRegistryEntryCreateIterator failed for deviceObj (%u)", deviceObject);
        return std::nullopt;
    }
    ScopedDKObject walk(iterator);
    while (DKObject next = DKIteratorNext(iterator)) {
        ScopedDKObject entry(next);
        if (!DKObjectConformsTo(next, kMediaClassName))
            continue;
        auto name = DKRegistryEntryCreateProperty(next, kMediaBSDNameKey);
        if (!name || !name->isString())
            continue;
        auto found = map.find("/dev/" + name->asString());
        if (found != map.end())
            return found->second;
    }
    return std::nullopt;
}

std::vector<std::string> ZEGlobalConfiguration::diskImageMountPoints() {
    std::vector<std::string> mountPoints;
    ScopedDKObject controller(
        DKServiceGetMatchingService(kDKMasterPortDefault, kDiskImageControllerClassName));
    if (!controller.get())
        return mountPoints;
    auto map = _mountFromToOnMap();
    if (!map)
        return mountPoints;
    DKIterator children = 0;
    DKReturn result = DKRegistryEntryGetChildIterator(controller.get(), kDKServicePlane, &children);
    if (result != kDKReturnSuccess) {
        ZELog(kZELogLevelError, "-[ZEGlobalConfiguration diskImageMountPoints]",
              "unable to create controller child iterator: error 0x%08X (%d)", result, int(result));
        return mountPoints;
    }
    ScopedDKObject walk(children);
    while (DKObject next = DKIteratorNext(children)) {
        ScopedDKObject child(next);
        std::optional<std::string> mountPoint;
        if (DKObjectConformsTo(next, kDiskImageDriveClassName)) {
            mountPoint = _mountPointForDevice(next, *map);
        } else {
            DKIterator descendants = 0;
            if (DKRegistryEntryCreateIterator(next, kDKServicePlane, kDKRegistryIterateRecursively,
                                              &descendants) != kDKReturnSuccess)
                continue;
            ScopedDKObject inner(descendants);
            while (!mountPoint) {
                DKObject drive = DKIteratorNext(descendants);
                if (!drive)
                    break;
                ScopedDKObject held(drive);
                if (DKObjectConformsTo(drive, kDiskImageDriveClassName))
                    mountPoint = _mountPointForDevice(drive, *map);
            }
        }
        if (mountPoint)
            mountPoints.push_back(*mountPoint);
    }
    return mountPoints;
}

std::vector<FileURL> ZEGlobalConfiguration::diskImageApplicationsDirectories() {
    std::vector<FileURL> directories;
    for (const auto& mountPoint : diskImageMountPoints()) {
        if (mountPoint.rfind("/private/var/debug_mount", 0) == 0)
            continue;
        directories.push_back(FileURL::fileURLWithPath(platform::DevicePath(mountPoint), true)
                                  .URLByAppendingPathComponent("Applications", true));
    }
    FileURL developer = developerAppsDirectory();
    bool listed = false;
    for (const auto& directory : directories)
        listed = listed || directory == developer;
    if (!listed)
        directories.push_back(developer);
    std::vector<std::string> paths;
    for (const auto& directory : directories)
        paths.push_back(directory.path());
    platform::Array described(paths.begin(), paths.end());
    ZELog(kZELogLevelDebug, "-[ZEGlobalConfiguration diskImageApplicationsDirectories]",
          "returning: %@", platform::Value(std::move(described)));
    return directories;
}

ZEBundleMap ZEGlobalConfiguration::diskImageAppBundleIDToInfoMap() {
    ZEBundleMap merged;
    for (const auto& directory : diskImageApplicationsDirectories()) {
        auto map = _bundleIDMapForAppsInDirectory(directory);
        if (!map)
            continue;
        for (auto& [identifier, info] : *map)
            merged[identifier] = std::move(info);
    }
    return merged;
}

} // namespace installhelper
