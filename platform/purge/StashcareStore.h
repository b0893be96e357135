#pragma once

#include "platform/foundation/Result.h"
#include "platform/purge/StashcareAsset.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::purge {

// The managed-asset store: a property list at kStashcareStorePath under the root,
//   {"Assets": [record, ...], "RemovalCompletes": "BeforeReturn" | "AfterReturn"}
// each record {"Identifier": bundle id, "RelativePath": path below kStashcareAssetFolder,
// "Size": bytes, "Priority": n, "ExpirationDate", "ConsumedDate", "DownloadStartDate",
// "DownloadCompletionDate": dates, each optional, "PurgeabilityScores": [n at urgency 1..4]}.
// A record of another shape is passed over (and logged); the store is replaced atomically.
class StashcareStore {
public:
    static constexpr const char* kStashcareStorePath = "/private/var/db/stashcare/Assets.plist";
    static constexpr const char* kStashcareAssetFolder = "/private/var/db/stashcare/assets";
    static constexpr const char* kAssetsKey = "Assets";
    static constexpr const char* kRemovalCompletesKey = "RemovalCompletes";
    static constexpr const char* kAfterReturn = "AfterReturn";

    // The store as it is on the device; an empty one when there is none.
    static Result<StashcareStore> load();

    // The well-shaped assets, in store order.
    const std::vector<StashcareAsset>& assets() const { return assets_; }
    // Whether a removal's completion comes only after StashcareRemove has returned.
    bool completesAfterReturn() const { return afterReturn_; }

    // Deletes the asset's file, a link as the link itself; a file already gone counts as
    // deleted.
    static Status removeFile(const StashcareAsset& asset);
    // Drops the asset's record (matched by identifier and path) from the store on the device.
    static Status removeRecord(const StashcareAsset& asset);

private:
    static Result<Dictionary> readStore();

    std::vector<StashcareAsset> assets_;
    bool afterReturn_ = false;
};

} // namespace platform::purge
