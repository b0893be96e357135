#pragma once

#include "platform/tetherlink/TQContentIndex.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace connectivity {

// The daemon's cache of apps' content indexes, one object per bundle, kind and pairing
// identifier, so every caller works on the same one. tqdQueue() only.
class TQDIndexManager {
public:
    // The data container of an extension, or none.
    using ContainerLookup = std::function<std::optional<std::string>(const std::string& bundleID)>;
    using Index = std::shared_ptr<platform::tetherlink::TQContentIndex>;

    // Over the system monitor's container look-up; made on first use, never destroyed.
    static TQDIndexManager& sharedManager();
    explicit TQDIndexManager(ContainerLookup containerLookup);

    Index fileIndexForBundleID(const std::string& bundleID, const std::string& pairingID);
    Index fileResultsIndexForBundleID(const std::string& bundleID, const std::string& pairingID);
    Index userInfoIndexForBundleID(const std::string& bundleID, const std::string& pairingID);
    Index userInfoResultsIndexForBundleID(const std::string& bundleID, const std::string& pairingID);
    // Null for a kind outside the four, and while the app has no container (nothing cached).
    Index contentIndexWithBundleID(const std::string& bundleID, const std::string& type,
                                   const std::string& pairingID);
    static std::string indexKeyWithBundleID(const std::string& bundleID, const std::string& type,
                                            const std::string& pairingID);
    // Drops every cached index whose key starts with the bundle identifier.
    void clearCacheForBundleID(const std::string& bundleID);

    const std::map<std::string, Index>& indexCache() const { return indexCache_; }

private:
    ContainerLookup containerLookup_;
    std::map<std::string, Index> indexCache_;
};

} // namespace connectivity
