#include "housekeeping/Hoardtrim/HoardpurgeManagedAssets.h"

#include "housekeeping/Hoardtrim/HTManagedAssetsAccessor.h"
#include "tests/housekeeping/Hoardtrim/HTAssetRecords.h"

#include <gtest/gtest.h>

namespace hoardtrim {
namespace {

using hoardtrimtest::AssetFixture;
using platform::Dictionary;

StashcareAsset assetOf(const AssetFixture& fixture) {
    auto asset = StashcareAsset::fromRecord(hoardtrimtest::assetRecord(fixture));
    EXPECT_TRUE(asset.ok());
    return *asset;
}

std::shared_ptr<HoardpurgeManagedAssets> at(int64_t urgency) {
    return HoardpurgeManagedAssets::hoardpurgeManagedAssetsWithInfo(
        Dictionary{{"HOARD_PURGE_VOLUME", "/private/var"}}, urgency);
}

TEST(HoardpurgeManagedAssetsTest, ScoresFollowTheUrgencyAndTheAssetsDates) {
    struct Case {
        const char* name;
        int64_t urgency;
        AssetFixture asset;
        int score;
    };
    const Case cases[] = {
        {"urgency 4: anything", 4, {.priority = 9, .completedDaysAgo = 0}, 1},
        {"expired: due whatever the rest",
         1,
         {.priority = 9, .expiredDaysAgo = 1, .completedDaysAgo = 0},
         1},
        {"not yet expired", 1, {.expiredDaysAgo = -1, .completedDaysAgo = 0}, 0},
        {"a download started 31 days ago and never finished is due", 2, {.startedDaysAgo = 31}, 1},
        {"u3: completed and consumed", 3, {.consumedDaysAgo = 0.1, .completedDaysAgo = 1}, 1},
        {"u3: completed 3 days ago, never consumed", 3, {.completedDaysAgo = 3}, 2},
        {"u3: completed a day ago, never consumed", 3, {.completedDaysAgo = 1}, 0},
        {"u3: started 3 days ago, not completed", 3, {.startedDaysAgo = 3}, 3},
        {"u3: started a day ago", 3, {.startedDaysAgo = 1}, 0},
        {"u3: priority above 2",
         3,
         {.priority = 3, .consumedDaysAgo = 1, .completedDaysAgo = 1},
         0},
        {"u2: consumed 16 days ago",
         2,
         {.priority = 2, .consumedDaysAgo = 16, .completedDaysAgo = 20},
         1},
        {"u2: completed, consumed lately", 2, {.consumedDaysAgo = 1, .completedDaysAgo = 20}, 0},
        {"u2: started 8 days ago", 2, {.startedDaysAgo = 8}, 2},
        {"u1: priority 1 consumed 40 days ago",
         1,
         {.priority = 1, .consumedDaysAgo = 40, .completedDaysAgo = 41},
         1},
        {"u1: priority 2 consumed 40 days ago, completed",
         1,
         {.priority = 2, .consumedDaysAgo = 40, .completedDaysAgo = 41},
         0},
        {"u1: started 16 days ago", 1, {.startedDaysAgo = 16}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(at(c.urgency)->assetPurgeabilityScore(assetOf(c.asset)), c.score);
    }
    // Eligible: scored, and not above the urgency.
    EXPECT_FALSE(at(1)->eligible(assetOf({.startedDaysAgo = 16})));
    EXPECT_TRUE(at(2)->eligible(assetOf({.startedDaysAgo = 16})));
}

TEST(HoardpurgeManagedAssetsTest, SortingTakesThePlatformScoreThenExpiryPriorityAndUseDates) {
    const std::vector<StashcareAsset> assets{
        assetOf({.path = "undated-high-priority", .priority = 5}),
        assetOf({.path = "consumed-late", .priority = 1, .consumedDaysAgo = 1}),
        assetOf({.path = "consumed-early", .priority = 1, .consumedDaysAgo = 5}),
        assetOf({.path = "expires-late", .priority = 9, .expiredDaysAgo = -5}),
        assetOf({.path = "expires-early", .priority = 9, .expiredDaysAgo = -1}),
        assetOf({.path = "high-platform-score", .expiredDaysAgo = -1, .platformScore = 7}),
    };
    std::vector<std::string> order;
    for (const auto& asset : at(4)->sortAssets(assets))
        order.push_back(asset.relativePath());
    EXPECT_EQ(order, (std::vector<std::string>{"expires-early", "expires-late", "consumed-early",
                                               "consumed-late", "undated-high-priority",
                                               "high-platform-score"}));
}

TEST(HoardpurgeManagedAssetsTest, TheGroupingStopsAtTheAssetThatReachesTheAmount) {
    const std::vector<StashcareAsset> assets{assetOf({.owner = "a", .path = "1", .size = 10}),
                                             assetOf({.owner = "b", .path = "2", .size = 10}),
                                             assetOf({.owner = "a", .path = "3", .size = 10}),
                                             assetOf({.owner = "c", .path = "4", .size = 10})};
    auto grouped = HoardpurgeManagedAssets::assetsFromArray(assets, 21);
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped[0].first, "a");
    EXPECT_EQ(grouped[0].second.size(), 2u);
    EXPECT_EQ(grouped[1].first, "b");
}

TEST(HoardpurgeManagedAssetsTest, AnInstanceNeedsAVolumeAndAnUrgencyFromOneToFour) {
    EXPECT_EQ(HoardpurgeManagedAssets::hoardpurgeManagedAssetsWithInfo(Dictionary{}, 3), nullptr);
    EXPECT_EQ(HoardpurgeManagedAssets::hoardpurgeManagedAssetsWithInfo(
                  Dictionary{{"HOARD_PURGE_VOLUME", 5}}, 3),
              nullptr);
    for (int64_t urgency : {0, 5})
        EXPECT_EQ(at(urgency), nullptr) << urgency;
    EXPECT_EQ(at(1)->volume(), "/private/var");
}

TEST(HTManagedAssetsAccessorTest, AnInstanceServesOnlyTheRequestThatMadeIt) {
    HTManagedAssetsAccessor accessor;
    const Dictionary info{{"HOARD_PURGE_VOLUME", "/private/var"}};
    auto first = accessor.acquire(info, 3);
    ASSERT_NE(first, nullptr);
    // An overlapping request gets none, whatever its urgency: it answers busy.
    EXPECT_EQ(accessor.acquire(info, 1), nullptr);
    // Its release (of nothing, or of another's) leaves the first request's instance held.
    accessor.release(nullptr);
    accessor.release(HoardpurgeManagedAssets::hoardpurgeManagedAssetsWithInfo(info, 3));
    EXPECT_EQ(accessor.acquire(info, 1), nullptr);
    // A cancel reaches it.
    accessor.cancel();
    EXPECT_TRUE(first->cancelled());
    accessor.release(first);
    auto next = accessor.acquire(info, 1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->urgency(), 1);
    EXPECT_FALSE(next->cancelled());
}

} // namespace
} // namespace hoardtrim
