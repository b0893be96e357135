#include "housekeeping/Hoardtrim/HTCacheInventory.h"

#include "housekeeping/Hoardtrim/DiskUsage.h"
#include "housekeeping/Hoardtrim/HTBundleEnumeration.h"
#include "housekeeping/Hoardtrim/HTContainerDirectory.h"
#include "housekeeping/Hoardtrim/HTKeys.h"
#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "housekeeping/Hoardtrim/HTUsageHistory.h"

#include <cerrno>
#include <cstring>

namespace hoardtrim {

using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kExtensionKey = "JXExtension";
constexpr const char* kHoardpurgeInfoKey = "HoardpurgeInfo";

} // namespace

std::optional<std::string> HTCacheInventory::containingIdentifier(const std::string& plugIn) {
    platform::Error error;
    auto owners = registry_.containingBundleIdentifiersForPlugInBundleIdentifiers({plugIn}, &error);
    if (!owners) {
        purgeLog().notice("containingBundleIdentifiersForPlugInBundleIdentifiers outErr: %@",
                          error);
        return std::nullopt;
    }
    auto found = owners->find(plugIn);
    return found == owners->end() ? std::nullopt : std::optional<std::string>(found->second);
}

namespace {

Array& identifiersOf(Dictionary& entry) {
    Value& ids = entry[kCacheInfoBndlIDsKey];
    if (!ids.isArray())
        ids = Array{};
    return ids.asArray();
}

void markKioskshelf(Dictionary& entry) {
    entry[kCacheInfoIsKioskstalAppKey] = int64_t(1);
}

} // namespace

uint64_t measureCaches(const std::string& cachePath) {
    platform::FileDescriptor caches = HTContainerDirectory::openCaches(cachePath);
    if (!caches.valid()) {
        purgeLog().error("Failed to open directory %@ : %s", cachePath, strerror(errno));
        return 0;
    }
    return diskUsageOfOpenItem(caches.get(), cachePath, nullptr, nullptr).bytes;
}

HTCacheInventory::HTCacheInventory(HTRegistry& registry)
    : registry_(registry), lastUsed_(lastUsedDatesByBundleId()) {}

Dictionary HTCacheInventory::cachesForInstalledApps(HTRegistry& registry) {
    HTCacheInventory inventory(registry);
    for (int64_t type : {kApplicationBundles, kPlugInBundles, kVPNPluginBundles})
        enumerateBundlesWithDataContainers(
            registry, type, [&inventory](const std::string& id, const HTBundleRecord& record) {
                return inventory.inventoryBundleCaches(id, record);
            });
    Dictionary result = std::move(inventory.inventory_);
    purgeLog().debug("cachesForInstalledApps result:");
    for (const auto& [path, entry] : result)
        purgeLog().debug("cacheInfo: %@", entry);
    result[kCacheInfoDUSizeTotalKey] = inventory.total_;
    return result;
}

bool HTCacheInventory::inventoryBundleCaches(const std::string& identifier,
                                             const HTBundleRecord& record) {
    std::optional<std::string> containing;
    if (const Dictionary* extension = record.infoDictionaryValue(kExtensionKey)) {
        if (extension->find(kHoardpurgeInfoKey) != extension->end()) {
            purgeLog().notice("skipping Hoardpurge extension: %@", identifier);
            return true;
        }
        containing = containingIdentifier(identifier);
    }
    addOwnCache(identifier, record, containing);
    for (const auto& unsupported : record.unsupportedGroupContainers())
        purgeLog().error("groupContainers contains an unsupported object: %@", unsupported);
    for (const auto& [group, container] : record.groupContainerURLs())
        addGroupCache(identifier, record, containing, group, container);
    return true;
}

void HTCacheInventory::addOwnCache(const std::string& identifier, const HTBundleRecord& record,
                                   const std::optional<std::string>& containing) {
    const std::string path = HTContainerDirectory::cachePathOf(*record.dataContainerURL());
    const uint64_t size = measureCaches(path);
    if (size == 0)
        return;
    purgeLog().notice("bundleID: %@, size: %llu, appContainerCachePath: %@", identifier, size,
                      path);
    Dictionary entry{{kCacheInfoCachePathKey, path},
                     {kCacheInfoDUSizeKey, size},
                     {kCacheInfoContainerIDKey, "app." + identifier}};
    if (containing) {
        entry[kCacheInfoBndlIDsKey] = Array{Value(*containing)};
        entry[kCacheInfoPlugInID] = identifier;
    } else {
        entry[kCacheInfoBndlIDsKey] = Array{Value(identifier)};
    }
    if (record.isKioskshelfApp()) {
        purgeLog().notice("%@ is a kioskshelf app", record.description());
        markKioskshelf(entry);
    }
    if (auto used = latestUse(entry))
        entry[kCacheInfoLastUsedDateKey] = *used;
    total_ += size;
    inventory_[path] = std::move(entry);
}

void HTCacheInventory::addGroupCache(const std::string& identifier, const HTBundleRecord& record,
                                     const std::optional<std::string>& containing,
                                     const std::string& group, const std::string& container) {
    const std::string path = HTContainerDirectory::cachePathOf(container);
    Dictionary entry;
    if (const Dictionary* existing = platform::get<Dictionary>(inventory_, path)) {
        entry = *existing;
    } else {
        const uint64_t size = measureCaches(path);
        if (size == 0)
            return;
        entry[kCacheInfoDUSizeKey] = size;
        total_ += size;
    }
    // The array first: adding a key moves the entries, and a reference to one with them.
    identifiersOf(entry).push_back(containing ? *containing : identifier);
    if (containing)
        entry[kCacheInfoPlugInID] = identifier;
    else if (record.isKioskshelfApp())
        markKioskshelf(entry);
    entry[kCacheInfoCachePathKey] = path;
    entry[kCacheInfoContainerIDKey] = "group." + group;
    if (record.isKioskshelfApp())
        markKioskshelf(entry);
    if (auto used = latestUse(entry))
        entry[kCacheInfoLastUsedDateKey] = *used;
    inventory_[path] = std::move(entry);
}

std::optional<Date> HTCacheInventory::latestUse(const Dictionary& entry) const {
    std::vector<std::string> owners;
    if (const Array* ids = platform::get<Array>(entry, kCacheInfoBndlIDsKey))
        for (const Value& id : *ids)
            if (id.isString())
                owners.push_back(id.asString());
    if (const std::string* plugIn = platform::get<std::string>(entry, kCacheInfoPlugInID))
        owners.push_back(*plugIn);
    std::optional<Date> latest;
    for (const auto& owner : owners) {
        auto found = lastUsed_.find(owner);
        if (found != lastUsed_.end() &&
            (!latest || found->second.secondsSinceReference() > latest->secondsSinceReference()))
            latest = found->second;
    }
    return latest;
}

} // namespace hoardtrim
