#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "platform/purge/StashcareAsset.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hoardtrim {

using StashcareAsset = platform::purge::StashcareAsset;
// Owner identifier -> its assets, in the order the owners first came.
using AssetsByOwner = std::vector<std::pair<std::string, std::vector<StashcareAsset>>>;

// One request's view of the managed assets: their scores at its urgency, what is eligible,
// removal owner by owner while the owner is held, periodic clean-up and statistics.
class HoardpurgeManagedAssets {
public:
    // None without a volume (a string) in the info, or for an urgency outside 1 to 4.
    static std::shared_ptr<HoardpurgeManagedAssets>
    hoardpurgeManagedAssetsWithInfo(const platform::Dictionary& info, int64_t urgency);

    const platform::Dictionary& info() const { return info_; }
    const std::string& volume() const { return volume_; }
    int32_t urgency() const { return urgency_; }

    // 0 (not purgeable) to 3.
    int assetPurgeabilityScore(const StashcareAsset& asset) const;
    bool eligible(const StashcareAsset& asset) const;
    static bool dateHasExpired(const std::optional<platform::Date>& date, double interval);
    static bool periodicShouldRemoveAsset(const StashcareAsset& asset);

    std::vector<StashcareAsset> sizeEligibleAsset(uint64_t* total) const;
    std::vector<StashcareAsset> sortAssets(std::vector<StashcareAsset> assets) const;
    static AssetsByOwner assetsFromArray(const std::vector<StashcareAsset>& assets,
                                         uint64_t amount);
    uint64_t purgeAssets(uint64_t amount);
    void cancelPurge() { cancel_ = true; }
    bool cancelled() const { return cancel_; }
    void periodic();
    platform::Dictionary analytics() const;

    static const char* urgencyName(int64_t urgency);

private:
    HoardpurgeManagedAssets(platform::Dictionary info, std::string volume, int32_t urgency)
        : info_(std::move(info)), volume_(std::move(volume)), urgency_(urgency) {}

    void removeOwnerAssets(const std::vector<StashcareAsset>& assets, uint64_t amount,
                           uint64_t* removed);

    const platform::Dictionary info_;
    const std::string volume_;
    const int32_t urgency_;
    std::atomic<bool> cancel_ = false;
};

} // namespace hoardtrim
