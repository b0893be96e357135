/*
 * Finds the plug-in holding a path by indexing all records by resolved folder, then trying the
 * path's enclosing folders in the order given.
 */
#include "platform/extensionhost/GJPlugInRegistry.h"

#include "platform/workspace/RNBundleFolders.h"

#include <map>

namespace platform::extensionhost {

std::optional<GJPlugInRecord> GJPlugInRegistry::plugInHolding(const std::string& path) const {
    std::map<std::string, GJPlugInRecord> byFolder;
    // When two records resolve to one folder, try_emplace keeps the first.
    for (GJPlugInRecord& record : plugIns())
        byFolder.try_emplace(workspace::RNResolvedBundleFolder(record.path), std::move(record));
    for (const std::string& folder : workspace::RNFoldersHolding(path)) {
        auto found = byFolder.find(folder);
        if (found != byFolder.end())
            return std::move(found->second);
    }
    return std::nullopt;
}

} // namespace platform::extensionhost
