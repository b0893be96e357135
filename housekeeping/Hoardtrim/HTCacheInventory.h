#pragma once

#include "housekeeping/Hoardtrim/HTRegistry.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <map>
#include <optional>
#include <string>

namespace hoardtrim {

// The cache directories of every installed app, plug-in and VPN plug-in and of their group
// containers: cache path -> cache entry, with "CacheInfoDUSizeTotalKey" the sum of the
// entries' sizes. Made again for every request.
class HTCacheInventory {
public:
    static platform::Dictionary cachesForInstalledApps(HTRegistry& registry);

private:
    explicit HTCacheInventory(HTRegistry& registry);

    bool inventoryBundleCaches(const std::string& identifier, const HTBundleRecord& record);
    void addOwnCache(const std::string& identifier, const HTBundleRecord& record,
                     const std::optional<std::string>& containing);
    void addGroupCache(const std::string& identifier, const HTBundleRecord& record,
                       const std::optional<std::string>& containing, const std::string& group,
                       const std::string& container);
    std::optional<platform::Date> latestUse(const platform::Dictionary& entry) const;

    std::optional<std::string> containingIdentifier(const std::string& plugIn);

    HTRegistry& registry_;
    platform::Dictionary inventory_;
    uint64_t total_ = 0;
    std::map<std::string, platform::Date> lastUsed_;
};

// The bytes below the cache directory of a container, measured from the container down
// (HTContainerDirectory); 0 when the way there is not plain directories.
uint64_t measureCaches(const std::string& cachePath);

} // namespace hoardtrim
