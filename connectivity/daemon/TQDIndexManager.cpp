#include "connectivity/daemon/TQDIndexManager.h"

#include "connectivity/daemon/TQDDaemonLog.h"
#include "connectivity/monitor/TQDSystemMonitor.h"
#include "platform/tetherlink/TQContainerFolders.h"
#include "platform/tetherlink/TQHelpers.h"

#include <array>
#include <string_view>
#include <vector>

namespace connectivity {

namespace {

using platform::fs::FileURL;
using FolderFunction = FileURL (*)(const FileURL&, const std::string&);

struct IndexKind {
    std::string_view type;
    FolderFunction folder;
};

constexpr std::array<IndexKind, 4> kIndexKinds{{
    {"file", platform::tetherlink::TQSessionFilesURLInContainer},
    {"file_results", platform::tetherlink::TQFileTransfersURLInContainer},
    {"user_info", platform::tetherlink::TQTransferredUserInfoInboxURLInContainer},
    {"user_info_results", platform::tetherlink::TQUserInfoTransfersInContainer},
}};

FolderFunction folderFunctionForType(const std::string& type) {
    for (const auto& kind : kIndexKinds)
        if (kind.type == type)
            return kind.folder;
    return nullptr;
}

// The folder beneath the container, from its path beneath "/".
std::string relativeFolder(const std::string& path) {
    size_t first = path.find_first_not_of('/');
    size_t last = path.find_last_not_of('/');
    return first == std::string::npos ? std::string() : path.substr(first, last - first + 1);
}

} // namespace

TQDIndexManager& TQDIndexManager::sharedManager() {
    static auto* manager = new TQDIndexManager([](const std::string& bundleID) {
        return TQDSystemMonitor::sharedSystemMonitor().dataContainerURLForBundleID(bundleID);
    });
    return *manager;
}

TQDIndexManager::TQDIndexManager(ContainerLookup containerLookup) : containerLookup_(std::move(containerLookup)) {}

TQDIndexManager::Index TQDIndexManager::fileIndexForBundleID(const std::string& bundleID,
                                                            const std::string& pairingID) {
    return contentIndexWithBundleID(bundleID, "file", pairingID);
}

TQDIndexManager::Index TQDIndexManager::fileResultsIndexForBundleID(const std::string& bundleID,
                                                                   const std::string& pairingID) {
    return contentIndexWithBundleID(bundleID, "file_results", pairingID);
}

TQDIndexManager::Index TQDIndexManager::userInfoIndexForBundleID(const std::string& bundleID,
                                                                const std::string& pairingID) {
    return contentIndexWithBundleID(bundleID, "user_info", pairingID);
}

TQDIndexManager::Index TQDIndexManager::userInfoResultsIndexForBundleID(const std::string& bundleID,
                                                                       const std::string& pairingID) {
    return contentIndexWithBundleID(bundleID, "user_info_results", pairingID);
}

std::string TQDIndexManager::indexKeyWithBundleID(const std::string& bundleID, const std::string& type,
                                                  const std::string& pairingID) {
    return bundleID + "-" + type + "-" + pairingID;
}

TQDIndexManager::Index TQDIndexManager::contentIndexWithBundleID(const std::string& bundleID,
                                                                const std::string& type,
                                                                const std::string& pairingID) {
    const std::string key = indexKeyWithBundleID(bundleID, type, pairingID);
    if (auto found = indexCache_.find(key); found != indexCache_.end())
        return found->second;
    FolderFunction folderOf = folderFunctionForType(type);
    if (!folderOf)
        return nullptr;
    auto container = containerLookup_(bundleID);
    if (!container)
        return nullptr;
    // A pairing identifier that is no plain path component gives no folder.
    FileURL folder = folderOf(FileURL::fileURLWithPath("/", true), pairingID);
    if (!folder)
        return nullptr;
    auto index = std::make_shared<platform::tetherlink::TQContentIndex>(*container, relativeFolder(folder.path()));
    indexCache_[key] = index;
    return index;
}

void TQDIndexManager::clearCacheForBundleID(const std::string& bundleID) {
    std::vector<std::string> keys;
    for (const auto& [key, index] : indexCache_)
        keys.push_back(key);
    indexLog().notice("%{public}@ from %{public}@", bundleID, platform::tetherlink::TQCompactStringFromCollection(keys));
    std::vector<std::string> removing;
    for (const auto& key : keys)
        if (key.rfind(bundleID, 0) == 0)
            removing.push_back(key);
    indexLog().notice("removing %{public}@", platform::tetherlink::TQCompactStringFromCollection(removing));
    for (const auto& key : removing) {
        indexCache_[key]->invalidate();
        indexCache_.erase(key);
    }
}

} // namespace connectivity
