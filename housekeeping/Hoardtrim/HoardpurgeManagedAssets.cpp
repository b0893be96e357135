#include "housekeeping/Hoardtrim/HoardpurgeManagedAssets.h"

#include "housekeeping/Hoardtrim/HTKeys.h"
#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "housekeeping/Hoardtrim/HTTerminationAssertions.h"
#include "housekeeping/Hoardtrim/RequestValues.h"
#include "platform/purge/Hoardpurge.h"
#include "platform/purge/Stashcare.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace hoardtrim {

using platform::Date;
using platform::Dictionary;

namespace {

constexpr double kDay = 86400;

double now() {
    return Date::fromSystemClock(std::chrono::system_clock::now()).secondsSinceReference();
}

bool sameAsset(const StashcareAsset& a, const StashcareAsset& b) {
    return a.identifier() == b.identifier() && a.relativePath() == b.relativePath();
}

// Present before absent, earlier first; 0 when that decides nothing.
int compareDates(const std::optional<Date>& a, const std::optional<Date>& b) {
    if (!a != !b)
        return a ? -1 : 1;
    if (!a || a->secondsSinceReference() == b->secondsSinceReference())
        return 0;
    return a->secondsSinceReference() < b->secondsSinceReference() ? -1 : 1;
}

// Removes one asset and waits for its completion, so that what is counted has been removed.
std::optional<platform::Error> removeAndWait(const StashcareAsset& asset) {
    auto done = std::make_shared<std::promise<std::optional<platform::Error>>>();
    auto result = done->get_future();
    platform::purge::StashcareRemove(
        asset, [done](std::optional<platform::Error> error) { done->set_value(std::move(error)); });
    return result.get();
}

struct Tally {
    uint64_t size = 0;
    uint64_t count = 0;
    void add(const StashcareAsset& asset) {
        size += asset.size();
        ++count;
    }
};

} // namespace

std::shared_ptr<HoardpurgeManagedAssets>
HoardpurgeManagedAssets::hoardpurgeManagedAssetsWithInfo(const Dictionary& info, int64_t urgency) {
    const std::string* volume =
        evaluateString(valueFor(info, platform::purge::kHoardpurgeVolumeKey));
    if (!volume) {
        purgeLog().error("Missing volume parameter");
        return nullptr;
    }
    if (urgency < 1 || urgency > 4)
        return nullptr;
    return std::shared_ptr<HoardpurgeManagedAssets>(
        new HoardpurgeManagedAssets(info, *volume, int32_t(urgency)));
}

const char* HoardpurgeManagedAssets::urgencyName(int64_t urgency) {
    switch (urgency) {
    case 1:
        return "Low";
    case 2:
        return "Med";
    case 3:
        return "Hi";
    case 4:
        return "Max";
    default:
        return "???";
    }
}

bool HoardpurgeManagedAssets::dateHasExpired(const std::optional<Date>& date, double interval) {
    if (!date)
        return false;
    const double at = now();
    return date->secondsSinceReference() <= at && at - date->secondsSinceReference() > interval;
}

bool HoardpurgeManagedAssets::periodicShouldRemoveAsset(const StashcareAsset& asset) {
    if (dateHasExpired(asset.expirationDate(), 0))
        return true;
    if (asset.downloadCompletionDate())
        return false;
    return dateHasExpired(asset.downloadStartDate(), 30 * kDay);
}

int HoardpurgeManagedAssets::assetPurgeabilityScore(const StashcareAsset& asset) const {
    const int u = urgency_;
    const bool completed = asset.downloadCompletionDate().has_value();
    int score = 0;
    if (periodicShouldRemoveAsset(asset) || u >= 4)
        score = 1;
    else if (u == 3)
        score = asset.priority() > 2 ? 0
                : completed          ? (asset.consumedDate()                                       ? 1
                                        : dateHasExpired(asset.downloadCompletionDate(), 2 * kDay) ? 2
                                                                                                   : 0)
                            : (dateHasExpired(asset.downloadStartDate(), 2 * kDay) ? 3 : 0);
    else if (u == 2)
        score = asset.priority() <= 2 && dateHasExpired(asset.consumedDate(), 15 * kDay) ? 1
                : completed                                                              ? 0
                : dateHasExpired(asset.downloadStartDate(), 7 * kDay)                    ? 2
                                                                                         : 0;
    else if (u == 1)
        score = asset.priority() <= 1 && dateHasExpired(asset.consumedDate(), 30 * kDay) ? 1
                : completed                                                              ? 0
                : dateHasExpired(asset.downloadStartDate(), 15 * kDay)                   ? 2
                                                                                         : 0;
    purgeLog().notice("%@ StashcareAssetPurgeabilityScore assigning score %d, priority: %d, "
                      "urgency: %d",
                      asset.relativePath(), score, int(asset.priority()), u);
    return score;
}

bool HoardpurgeManagedAssets::eligible(const StashcareAsset& asset) const {
    const int score = assetPurgeabilityScore(asset);
    return score != 0 && score <= urgency_;
}

std::vector<StashcareAsset> HoardpurgeManagedAssets::sizeEligibleAsset(uint64_t* total) const {
    std::vector<StashcareAsset> assets;
    *total = 0;
    if (!platform::purge::HoardpurgeUserManagedAssetsPurgeable(info_))
        return assets;
    platform::purge::StashcareEnumerateAssets(0, 0, [&](const StashcareAsset& asset) {
        if (eligible(asset)) {
            purgeLog().debug("purgeable: %@", asset.description());
            assets.push_back(asset);
            *total += asset.size(); // 64 bits: a 32-bit sum wraps past 4 GiB
        }
        return true;
    });
    return assets;
}

std::vector<StashcareAsset>
HoardpurgeManagedAssets::sortAssets(std::vector<StashcareAsset> assets) const {
    const int64_t u = urgency_;
    auto decide = [](int rule, int order, const StashcareAsset& one, const StashcareAsset& two) {
        purgeLog().debug("SORT %d\nassetOne: %@\nassetTwo: %@", rule, one.description(),
                         two.description());
        return order;
    };
    auto compare = [&](const StashcareAsset& a, const StashcareAsset& b) {
        const uint64_t scoreA = a.purgeabilityScoreAtUrgency(u),
                       scoreB = b.purgeabilityScoreAtUrgency(u);
        if (scoreA != scoreB)
            return decide(1, scoreA < scoreB ? -1 : 1, a, b);
        if (int order = compareDates(a.expirationDate(), b.expirationDate()))
            return decide(2, order, a, b);
        if (a.priority() != b.priority())
            return decide(3, a.priority() < b.priority() ? -1 : 1, a, b);
        if (int order = compareDates(a.consumedDate(), b.consumedDate()))
            return decide(4, order, a, b);
        if (int order = compareDates(a.downloadCompletionDate(), b.downloadCompletionDate()))
            return decide(4, order, a, b);
        if (int order = compareDates(a.downloadStartDate(), b.downloadStartDate()))
            return decide(4, order, a, b);
        return decide(5, 0, a, b);
    };
    std::stable_sort(
        assets.begin(), assets.end(),
        [&](const StashcareAsset& a, const StashcareAsset& b) { return compare(a, b) < 0; });
    return assets;
}

AssetsByOwner HoardpurgeManagedAssets::assetsFromArray(const std::vector<StashcareAsset>& assets,
                                                       uint64_t amount) {
    AssetsByOwner grouped;
    uint64_t sum = 0;
    for (const auto& asset : assets) {
        auto owner = std::find_if(grouped.begin(), grouped.end(),
                                  [&](const auto& g) { return g.first == asset.identifier(); });
        if (owner == grouped.end())
            owner = grouped.insert(grouped.end(), {asset.identifier(), {}});
        owner->second.push_back(asset);
        sum += asset.sizeCached(true);
        if (sum >= amount)
            break;
    }
    return grouped;
}

void HoardpurgeManagedAssets::removeOwnerAssets(const std::vector<StashcareAsset>& assets,
                                                uint64_t amount, uint64_t* removed) {
    for (const auto& asset : assets) {
        if (!cancel_ && *removed < amount) {
            purgeLog().notice("%s purging %@", kManagedAssetsService, asset.description());
            const uint64_t size = asset.sizeCached(true);
            if (auto error = removeAndWait(asset))
                purgeLog().error("purge StashcareRemove ERROR: %@, for asset: %@", *error,
                                 asset.description());
            else
                *removed += size;
        }
        if (*removed >= amount)
            return;
    }
}

uint64_t HoardpurgeManagedAssets::purgeAssets(uint64_t amount) {
    uint64_t removed = 0;
    uint64_t total = 0;
    std::vector<StashcareAsset> work = sizeEligibleAsset(&total);
    if (total > amount)
        work = sortAssets(std::move(work));
    while (removed < amount && !work.empty()) {
        for (const auto& group : assetsFromArray(work, amount - removed)) {
            const std::vector<StashcareAsset>& assets = group.second;
            runWithTerminationAssertions(
                {group.first}, [&] { removeOwnerAssets(assets, amount, &removed); },
                [](uint8_t code, const std::string& id) {
                    purgeLog().error("unable to terminate app: %@ : 0x%02x", id, unsigned(code));
                });
            // Gone or not (an owner that cannot be held), they are not tried again.
            std::erase_if(work, [&](const StashcareAsset& a) {
                return std::any_of(assets.begin(), assets.end(),
                                   [&](const StashcareAsset& b) { return sameAsset(a, b); });
            });
            if (removed >= amount)
                break;
        }
    }
    return removed;
}

void HoardpurgeManagedAssets::periodic() {
    AssetsByOwner due;
    platform::purge::StashcareEnumerateAssets(0, 0, [&](const StashcareAsset& asset) {
        if (!periodicShouldRemoveAsset(asset))
            return true;
        auto owner = std::find_if(due.begin(), due.end(),
                                  [&](const auto& g) { return g.first == asset.identifier(); });
        if (owner == due.end())
            owner = due.insert(due.end(), {asset.identifier(), {}});
        owner->second.push_back(asset);
        return true;
    });
    for (const auto& group : due) {
        const std::vector<StashcareAsset>* list = &group.second;
        runWithTerminationAssertions(
            {group.first},
            [list] {
                for (const auto& asset : *list) {
                    if (auto error = removeAndWait(asset))
                        purgeLog().error("periodic StashcareRemove error: %@, %@", *error,
                                         asset.description());
                    else
                        purgeLog().notice("periodic removed: %@", asset.description());
                }
            },
            [](uint8_t code, const std::string& id) {
                purgeLog().error("periodic: unable to terminate app: %@ : 0x%02x", id,
                                 unsigned(code));
            });
    }
}

Dictionary HoardpurgeManagedAssets::analytics() const {
    Tally all, eligibleTally, watched, downloading;
    platform::purge::StashcareEnumerateAssets(0, 0, [&](const StashcareAsset& asset) {
        all.add(asset);
        if (eligible(asset))
            eligibleTally.add(asset);
        if (asset.consumedDate())
            watched.add(asset);
        if (!asset.downloadCompletionDate())
            downloading.add(asset);
        return true;
    });
    const std::string p = std::string("ManagedAssets_") + urgencyName(urgency_);
    return Dictionary{{"ManagedAssets_autoPurgeEnabled",
                       platform::purge::HoardpurgeUserManagedAssetsPurgeable(info_)},
                      {p + "_size", all.size},
                      {p + "_count", all.count},
                      {p + "_eligibleSize", eligibleTally.size},
                      {p + "_eligibleCount", eligibleTally.count},
                      {p + "_watchedSize", watched.size},
                      {p + "_watchedCount", watched.count},
                      {p + "_downloadingSize", downloading.size},
                      {p + "_downloadingCount", downloading.count}};
}

} // namespace hoardtrim
