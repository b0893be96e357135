// The managed-asset purge service on a restored device: an asset store with files, requests
// from purgectl and the signed request client, the store and the files looked at afterwards.
#include "platform/foundation/PropertyList.h"
#include "platform/purge/Hoardpurge.h"
#include "platform/purge/StashcareStore.h"
#include "tests/housekeeping/Hoardtrim/HTAssetRecords.h"
#include "tests/housekeeping/Hoardtrim/HTDeviceFixture.h"
#include "tests/housekeeping/Hoardtrim/HTTestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace hoardtrimtest {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using platform::purge::StashcareStore;

class AssetDevice : public HTDevice {
public:
    void startWithAssets(const std::vector<AssetFixture>& assets, bool afterReturn = false) {
        Array records;
        for (const auto& a : assets) {
            records.push_back(assetRecord(a));
            writeBytes(assetFile(a.path), size_t(a.size));
        }
        const std::string store = device_.hostPath(StashcareStore::kStashcareStorePath);
        std::filesystem::create_directories(std::filesystem::path(store).parent_path());
        ASSERT_TRUE(platform::writePropertyListFile(
                        store,
                        Value(Dictionary{{StashcareStore::kAssetsKey, records},
                                         {StashcareStore::kRemovalCompletesKey,
                                          afterReturn ? "AfterReturn" : "BeforeReturn"}}),
                        platform::PropertyListFormat::Binary, 0600)
                        .ok());
        ASSERT_NO_FATAL_FAILURE(start({}));
    }
    std::string assetFile(const std::string& path) const {
        return device_.hostPath(std::string(StashcareStore::kStashcareAssetFolder) + "/" + path);
    }
    bool present(const std::string& path) const { return std::filesystem::exists(assetFile(path)); }
    Dictionary ask(const std::string& name, const Dictionary& info) {
        auto reply = send(kAssetsService, operation(name, Value(info)));
        EXPECT_EQ(reply.exitCode, 0) << reply.err;
        return reply.body;
    }
};

Dictionary info(int64_t urgency, std::optional<Value> amount = std::nullopt) {
    Dictionary d{{"HOARD_PURGE_VOLUME", "/private/var"}, {"HOARD_PURGE_URGENCY", urgency}};
    if (amount)
        d["HOARD_PURGE_AMOUNT"] = *amount;
    return d;
}

TEST(HoardtrimAssetsProcessTest, APurgeOfOneByteTakesTheFirstSortedAssetAndEnds) {
    for (bool afterReturn : {false, true}) {
        SCOPED_TRACE(afterReturn ? "removals complete after returning" : "before returning");
        AssetDevice d;
        ASSERT_NO_FATAL_FAILURE(d.startWithAssets(
            {{.owner = "com.test.a", .path = "a1", .size = 300, .platformScore = 3},
             {.owner = "com.test.b", .path = "b1", .size = 200, .platformScore = 1},
             {.owner = "com.test.a", .path = "a2", .size = 100, .platformScore = 2}},
            afterReturn));
        auto reply = d.ask("HOARD_PURGE_PURGE_OPERATION", info(4, 1));
        EXPECT_EQ(Value(entryAt(reply, "HOARD_PURGE_PURGE_OPERATION")),
                  Value(Dictionary{{"HOARD_PURGE_AMOUNT", int64_t(200)},
                                   {"HOARD_PURGE_VOLUME", "/private/var"}}));
        EXPECT_FALSE(d.present("b1"));
        EXPECT_TRUE(d.present("a1"));
        EXPECT_TRUE(d.present("a2"));
        auto store = d.ask("HOARD_PURGE_PURGEABLE_OPERATION", info(4));
        EXPECT_EQ(amountOf(entryAt(store, "HOARD_PURGE_PURGEABLE_OPERATION")), 400u);
    }
}

TEST(HoardtrimAssetsProcessTest, AnAmountAboveTheEligibleTotalRemovesEveryEligibleAsset) {
    AssetDevice d;
    ASSERT_NO_FATAL_FAILURE(d.startWithAssets({
        {.owner = "com.test.a", .path = "old-download", .size = 300, .startedDaysAgo = 3},
        {.owner = "com.test.b",
         .path = "watched",
         .size = 200,
         .consumedDaysAgo = 1,
         .completedDaysAgo = 2},
        {.owner = "com.test.b", .path = "fresh", .size = 100, .completedDaysAgo = 1},
    }));
    auto reply = d.ask("HOARD_PURGE_PURGE_OPERATION", info(3, 1 << 20));
    EXPECT_EQ(amountOf(entryAt(reply, "HOARD_PURGE_PURGE_OPERATION")), 500u);
    EXPECT_FALSE(d.present("old-download"));
    EXPECT_FALSE(d.present("watched"));
    EXPECT_TRUE(d.present("fresh"));
}

TEST(HoardtrimAssetsProcessTest, WhatIsEligibleDependsOnTheUrgency) {
    AssetDevice d;
    // Sizes are powers of two, so a total names its assets.
    ASSERT_NO_FATAL_FAILURE(d.startWithAssets({
        {.path = "consumed-long-ago",
         .size = 1,
         .priority = 1,
         .consumedDaysAgo = 40,
         .completedDaysAgo = 41},
        {.path = "important-consumed",
         .size = 2,
         .priority = 2,
         .consumedDaysAgo = 40,
         .completedDaysAgo = 41},
        {.path = "completed-3-days", .size = 4, .completedDaysAgo = 3},
        {.path = "started-3-days", .size = 8, .startedDaysAgo = 3},
        {.path = "started-16-days", .size = 16, .startedDaysAgo = 16},
        {.path = "fresh", .size = 32, .completedDaysAgo = 0.5},
    }));
    struct Case {
        int64_t urgency;
        uint64_t eligible;
    };
    // Urgency 1 takes only score 1; urgency 2 also score 2 (the 16-day download); urgency 3
    // adds what was completed or started 2 days ago; urgency 4 everything.
    const Case cases[] = {{1, 1}, {2, 1 + 2 + 16}, {3, 1 + 2 + 4 + 8 + 16}, {4, 63}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.urgency);
        auto reply = d.ask("HOARD_PURGE_PURGEABLE_OPERATION", info(c.urgency));
        EXPECT_EQ(amountOf(entryAt(reply, "HOARD_PURGE_PURGEABLE_OPERATION")), c.eligible);
    }
}

TEST(HoardtrimAssetsProcessTest, ThePeriodicPassRemovesExpiredAndStaleDownloadsOnly) {
    AssetDevice d;
    ASSERT_NO_FATAL_FAILURE(d.startWithAssets({
        {.path = "expired", .priority = 9, .expiredDaysAgo = 1, .completedDaysAgo = 0},
        {.path = "stale-download", .startedDaysAgo = 31},
        {.path = "recent-download", .startedDaysAgo = 29},
        {.path = "kept", .expiredDaysAgo = -1, .completedDaysAgo = 100},
    }));
    auto reply = d.ask("HOARD_PURGE_PERIODIC_OPERATION", info(1));
    EXPECT_TRUE(reply.empty()) << Value(reply).description();
    EXPECT_FALSE(d.present("expired"));
    EXPECT_FALSE(d.present("stale-download"));
    EXPECT_TRUE(d.present("recent-download"));
    EXPECT_TRUE(d.present("kept"));
}

TEST(HoardtrimAssetsProcessTest, TheAnalyticsReportHasEveryUrgencysKeys) {
    AssetDevice d;
    ASSERT_NO_FATAL_FAILURE(d.startWithAssets({
        {.path = "watched", .size = 10, .consumedDaysAgo = 1, .completedDaysAgo = 2},
        {.path = "downloading", .size = 20, .startedDaysAgo = 3},
    }));
    auto reply = d.ask("HOARD_PURGE_ANALYTICS_REPORT", info(0));
    const Dictionary report = entryAt(reply, "HOARD_PURGE_ANALYTICS_REPORT");
    EXPECT_EQ(report.size(), 1u + 4 * 8);
    EXPECT_EQ(platform::getOr<bool>(report, "ManagedAssets_autoPurgeEnabled", false), true);
    struct Case {
        const char* key;
        uint64_t value;
    };
    const Case cases[] = {
        {"ManagedAssets_Low_size", 30},         {"ManagedAssets_Low_count", 2},
        {"ManagedAssets_Low_eligibleCount", 0}, {"ManagedAssets_Hi_eligibleSize", 30},
        {"ManagedAssets_Med_watchedSize", 10},  {"ManagedAssets_Max_downloadingSize", 20},
        {"ManagedAssets_Max_eligibleCount", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::getOr<uint64_t>(report, c.key, 999), c.value) << c.key;
}

TEST(HoardtrimAssetsProcessTest, RequestsThatCannotBeServedSaySoAndRemoveNothing) {
    AssetDevice d;
    ASSERT_NO_FATAL_FAILURE(
        d.startWithAssets({{.path = "asset", .size = 100, .startedDaysAgo = 40}}));
    const Dictionary noVolume{{"HOARD_PURGE_URGENCY", 4}, {"HOARD_PURGE_AMOUNT", 10}};
    struct Case {
        const char* name;
        const char* operation;
        Dictionary info;
        const char* error;
    };
    const Case cases[] = {
        {"no amount", "HOARD_PURGE_PURGE_OPERATION", info(4), "Amount doesn't make sense: 0"},
        {"a negative amount", "HOARD_PURGE_PURGE_OPERATION", info(4, -5),
         "Amount doesn't make sense: -5"},
        {"an amount that is text", "HOARD_PURGE_PURGE_OPERATION", info(4, Value("10")),
         "Amount doesn't make sense: 0"},
        {"no volume", "HOARD_PURGE_PURGE_OPERATION", noVolume,
         "HoardpurgeManagedAssets are unavailable (busy?)"},
        {"an urgency of 7", "HOARD_PURGE_PURGEABLE_OPERATION", info(7),
         "HoardpurgeManagedAssets are unavailable (busy?)"},
        {"periodic without volume", "HOARD_PURGE_PERIODIC_OPERATION", noVolume,
         "HoardpurgeManagedAssets are unavailable (busy?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = d.ask(c.operation, c.info);
        EXPECT_EQ(Value(reply),
                  Value(Dictionary{{c.operation, Dictionary{{"HOARD_PURGE_ERROR", c.error}}}}));
    }
    EXPECT_TRUE(d.present("asset"));

    // The user does not let managed assets go: nothing is eligible, nothing removed.
    ASSERT_TRUE(
        platform::purge::setHoardpurgeOverrideForTesting({.userManagedAssetsPurgeable = false})
            .ok());
    EXPECT_EQ(amountOf(entryAt(d.ask("HOARD_PURGE_PURGEABLE_OPERATION", info(4)),
                               "HOARD_PURGE_PURGEABLE_OPERATION")),
              0u);
    EXPECT_EQ(amountOf(entryAt(d.ask("HOARD_PURGE_PURGE_OPERATION", info(4, 100)),
                               "HOARD_PURGE_PURGE_OPERATION")),
              0u);
    EXPECT_TRUE(d.present("asset"));
}

} // namespace
} // namespace hoardtrimtest
