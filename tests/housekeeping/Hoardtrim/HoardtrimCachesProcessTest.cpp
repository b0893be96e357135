// The app-cache purge service as the purge service meets it: Hoardtrim started on demand on a
// restored device, the application registry holding fixture apps with real bytes in their
// containers, requests sent by purgectl and by a signed client.
#include "platform/purge/Hoardpurge.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/termination/TerminationAssertion.h"
#include "tests/housekeeping/Hoardtrim/HTDeviceFixture.h"
#include "tests/housekeeping/Hoardtrim/HTTestFiles.h"
#include "tests/support/AttackerSet.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/ResidentMemoryBound.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace hoardtrimtest {
namespace {

using platform::Dictionary;
using platform::Value;
namespace fs = std::filesystem;

constexpr size_t kKiB = 1024;

std::vector<std::string> acquired() {
    std::vector<std::string> ids;
    for (const auto& event : platform::termination::recordedTerminationEvents())
        if (event.event == "acquired")
            ids.push_back(event.bundleId);
    return ids;
}

TEST(HoardtrimCachesProcessTest, RequestsOfEveryShapeGetTheirEntriesAndNothingElse) {
    HTDevice d;
    ASSERT_NO_FATAL_FAILURE(d.start({{.id = "com.test.alpha", .cacheBytes = 8 * kKiB}}));
    const uint64_t cache = HTDevice::allocatedBelow(d.cachesOf("com.test.alpha"));
    ASSERT_GT(cache, 0u);

    struct Case {
        const char* name;
        Dictionary request;
        Dictionary expected;
    };
    const Dictionary volume{{"HOARD_PURGE_VOLUME", "/private/var"}};
    const Dictionary purgeableEntry{{"HOARD_PURGE_AMOUNT", cache},
                                    {"HOARD_PURGE_VOLUME", "/private/var"}};
    const Dictionary notADictionary{{"HOARD_PURGE_ERROR", "operation info is not a dictionary"}};
    const Case cases[] = {
        {"no operations dictionary", Dictionary{{"HOARD_PURGE_VOLUME", "/private/var"}}, {}},
        {"operations that are no dictionary", Dictionary{{"HOARD_PURGE_OPERATIONS", "purge"}}, {}},
        {"an unknown operation", HTDevice::operation("HOARD_PURGE_SOMETHING", Value(volume)), {}},
        {"purgeable without volume: the amount alone",
         HTDevice::operation("HOARD_PURGE_PURGEABLE_OPERATION", Value(Dictionary{})),
         Dictionary{
             {"HOARD_PURGE_PURGEABLE_OPERATION", Dictionary{{"HOARD_PURGE_AMOUNT", cache}}}}},
        {"a bad info beside a good one: both answered",
         Dictionary{{"HOARD_PURGE_OPERATIONS",
                     Dictionary{{"HOARD_PURGE_PURGE_OPERATION", Value("1000")},
                                {"HOARD_PURGE_PURGEABLE_OPERATION", Value(volume)}}}},
         Dictionary{{"HOARD_PURGE_SERVICE_REQUEST_OPERATION", notADictionary},
                    {"HOARD_PURGE_PURGEABLE_OPERATION", purgeableEntry}}},
        {"a cancel answers nothing",
         HTDevice::operation("HOARD_PURGE_PURGE_CANCEL_OPERATION", Value(Dictionary{})),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = d.send(kCachesService, c.request);
        ASSERT_EQ(reply.exitCode, 0) << reply.err;
        EXPECT_EQ(Value(reply.body), Value(c.expected)) << Value(reply.body).description();
    }
    // The cancel above is still pending: the next purge frees nothing, the one after does.
    EXPECT_EQ(d.purge(1), 0u);
    EXPECT_EQ(HTDevice::filesBelow(d.cachesOf("com.test.alpha")), 2u);
    EXPECT_EQ(d.purge(1), cache);
    EXPECT_EQ(HTDevice::filesBelow(d.cachesOf("com.test.alpha")), 0u);
    EXPECT_TRUE(fs::is_directory(d.cachesOf("com.test.alpha")));
}

TEST(HoardtrimCachesProcessTest, UrgencyOneFreesNothingOnAMultiUserDeviceOnly) {
    struct Case {
        bool multiUser;
        int64_t urgency;
        bool purges;
    };
    const Case cases[] = {{true, 1, false}, {false, 1, true}, {true, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.multiUser ? "multi-user" : "single-user") + ", urgency " +
                     std::to_string(c.urgency));
        HTDevice d;
        ASSERT_NO_FATAL_FAILURE(
            d.start({{.id = "com.test.alpha", .cacheBytes = 8 * kKiB}}, c.multiUser));
        const uint64_t cache = HTDevice::allocatedBelow(d.cachesOf("com.test.alpha"));
        EXPECT_EQ(d.purge(1 << 20, c.urgency), c.purges ? cache : 0u);
        EXPECT_EQ(HTDevice::filesBelow(d.cachesOf("com.test.alpha")), c.purges ? 0u : 2u);
    }
}

TEST(HoardtrimCachesProcessTest, EntriesGoUndatedSmallerFirstThenOldestUseFirstOnePerSmallPurge) {
    HTDevice d;
    ASSERT_NO_FATAL_FAILURE(d.start({
        {.id = "com.test.undated.large", .cacheBytes = 12 * kKiB},
        {.id = "com.test.recent", .cacheBytes = 4 * kKiB, .usedDaysAgo = 1},
        {.id = "com.test.undated.small", .cacheBytes = 4 * kKiB},
        {.id = "com.test.older", .cacheBytes = 16 * kKiB, .usedDaysAgo = 3},
        // Outside the 28 days looked at: undated.
        {.id = "com.test.long.ago", .cacheBytes = 20 * kKiB, .usedDaysAgo = 40},
    }));
    // An amount of 0 still empties the first entry; each amount of 1 one more.
    const std::vector<std::string> order{"com.test.undated.small", "com.test.undated.large",
                                         "com.test.long.ago", "com.test.older", "com.test.recent"};
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        const uint64_t cache = HTDevice::allocatedBelow(d.cachesOf(order[i]));
        EXPECT_EQ(d.purge(i == 0 ? 0 : 1), cache);
        for (size_t j = 0; j < order.size(); ++j)
            EXPECT_EQ(HTDevice::filesBelow(d.cachesOf(order[j])) == 0, j <= i) << order[j];
    }
}

TEST(HoardtrimCachesProcessTest, TheInventoryCountsWhatThePartSaysAndEmptiesOnlyWhatItMay) {
    HTDevice d;
    const Dictionary selfPurging{{"JXExtension", Dictionary{{"HoardpurgeInfo", Dictionary{}}}}};
    const Dictionary plainExtension{
        {"JXExtension", Dictionary{{"JXExtensionPointIdentifier", "x"}}}};
    ASSERT_NO_FATAL_FAILURE(d.start({
        {.id = "com.test.host",
         .cacheBytes = 4 * kKiB,
         .plugIn = "com.test.host.widget",
         .plugInInfo = plainExtension,
         .plugInCacheBytes = 8 * kKiB},
        {.id = "com.test.selfpurging",
         .cacheBytes = 4 * kKiB,
         .plugIn = "com.test.selfpurging.ext",
         .plugInInfo = selfPurging,
         .plugInCacheBytes = 64 * kKiB},
        {.id = std::nullopt, .cacheBytes = 16 * kKiB},
        {.id = "com.test.continuous",
         .cacheBytes = 32 * kKiB,
         .info = Dictionary{{"WUBackgroundModes", platform::Array{Value("continuous")}}}},
        {.id = "com.test.vpn", .cacheBytes = 4 * kKiB, .bundleType = "VPNPlugin"},
    }));
    auto size = [&](const std::string& name) { return HTDevice::allocatedBelow(d.cachesOf(name)); };
    // The self-purging plug-in and the continuous app are left out; the bundle without
    // identifier is counted but never emptied.
    const uint64_t counted = size("com.test.host") + size("com.test.host.widget") +
                             size("com.test.selfpurging") + size("no-identifier") +
                             size("com.test.vpn");
    EXPECT_EQ(d.purgeable(), counted);

    EXPECT_EQ(d.purge(1 << 30), counted - size("no-identifier"));
    for (const char* emptied :
         {"com.test.host", "com.test.host.widget", "com.test.selfpurging", "com.test.vpn"})
        EXPECT_EQ(HTDevice::filesBelow(d.cachesOf(emptied)), 0u) << emptied;
    for (const char* kept : {"com.test.selfpurging.ext", "no-identifier", "com.test.continuous"})
        EXPECT_GT(HTDevice::filesBelow(d.cachesOf(kept)), 0u) << kept;
    // The plug-in's cache was emptied while its app was held; nobody held the bundle without
    // identifier.
    auto held = acquired();
    EXPECT_EQ(std::count(held.begin(), held.end(), "com.test.host"), 2);
    EXPECT_EQ(std::count(held.begin(), held.end(), "com.test.host.widget"), 0);
    EXPECT_EQ(std::count(held.begin(), held.end(), "CacheInfoDoNotDelete"), 0);
}

TEST(HoardtrimCachesProcessTest, AGroupCacheOfTwoAppsIsCountedOnceHeldByBothAndDatedByTheLaterUse) {
    HTDevice d;
    ASSERT_NO_FATAL_FAILURE(d.start({
        {.id = "com.test.one", .groups = {"group.com.test.shared"}, .usedDaysAgo = 6},
        {.id = "com.test.middle", .cacheBytes = 4 * kKiB, .usedDaysAgo = 3},
        {.id = "com.test.two", .groups = {"group.com.test.shared"}, .usedDaysAgo = 1},
    }));
    fillCaches(d.groupCaches("group.com.test.shared"), 8 * kKiB);
    const uint64_t group = HTDevice::allocatedBelow(d.groupCaches("group.com.test.shared"));
    const uint64_t middle = HTDevice::allocatedBelow(d.cachesOf("com.test.middle"));
    EXPECT_EQ(d.purgeable(), group + middle);

    // Used 3 days ago, the middle app goes before the group, last used a day ago.
    EXPECT_EQ(d.purge(1), middle);
    EXPECT_GT(HTDevice::filesBelow(d.groupCaches("group.com.test.shared")), 0u);
    EXPECT_EQ(d.purge(1), group);
    auto held = acquired();
    EXPECT_EQ(held, (std::vector<std::string>{"com.test.middle", "com.test.one", "com.test.two"}));
}

TEST(HoardtrimCachesProcessTest, AMagazineIsEmptiedOnlyAsAutomaticPurgeAllows) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        HTDevice d;
        ASSERT_NO_FATAL_FAILURE(d.start({{.id = "com.test.magazine",
                                          .cacheBytes = 12 * kKiB,
                                          .info = Dictionary{{"WUKioskshelfApp", true}}}}));
        ASSERT_TRUE(
            platform::purge::setHoardpurgeOverrideForTesting({.autoPurgeAllowed = allowed}).ok());
        const uint64_t cache = HTDevice::allocatedBelow(d.cachesOf("com.test.magazine"));
        EXPECT_EQ(d.purge(1), allowed ? cache : 0u);
        EXPECT_EQ(HTDevice::filesBelow(d.cachesOf("com.test.magazine")), allowed ? 0u : 3u);
    }
}

TEST(HoardtrimCachesProcessTest, AnEntryWhoseOwnerCannotBeHeldIsSkipped) {
    HTDevice d;
    ASSERT_NO_FATAL_FAILURE(d.start({
        {.id = "com.test.first", .cacheBytes = 4 * kKiB},
        {.id = "com.test.second", .cacheBytes = 8 * kKiB},
    }));
    const uint64_t second = HTDevice::allocatedBelow(d.cachesOf("com.test.second"));
    ASSERT_GT(d.purgeable(), second); // Hoardtrim runs now
    const pid_t pid = d.device_.servicePid(kHoardtrimLabel);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(
        platform::simkernel::armFault(platform::termination::kRefusalFault, EPERM, 1, pid).ok());

    EXPECT_EQ(d.purge(1), second);
    EXPECT_EQ(HTDevice::filesBelow(d.cachesOf("com.test.first")), 1u);
    EXPECT_EQ(HTDevice::filesBelow(d.cachesOf("com.test.second")), 0u);
}

TEST(HoardtrimCachesProcessTest, TheAnalyticsReportHoldsTheTenLargestByEachSize) {
    // Caches grow with the index, bundles shrink with it: the two ends come in by one size
    // each; the last app has nothing above 0.
    std::vector<FixtureApp> apps;
    for (int i = 0; i < 12; ++i)
        apps.push_back({.id = "com.test.app" + std::to_string(i),
                        .cacheBytes = size_t(i + 1) * 4 * kKiB,
                        .staticBytes = uint64_t(12 - i) * 1000,
                        .dynamicBytes = 0});
    apps.push_back({.id = "com.test.nothing", .staticBytes = 0, .dynamicBytes = 0});
    HTDevice d;
    ASSERT_NO_FATAL_FAILURE(d.start(apps));
    auto reply = d.send(kCachesService,
                        HTDevice::operation("HOARD_PURGE_ANALYTICS_REPORT", Value(Dictionary{})));
    ASSERT_EQ(reply.exitCode, 0) << reply.err;
    const Dictionary report = entryAt(reply.body, "HOARD_PURGE_ANALYTICS_REPORT");
    EXPECT_EQ(report.size(), 12u);
    EXPECT_EQ(report.find("com.test.nothing"), report.end());
    const Dictionary last = entryAt(report, "com.test.app11");
    EXPECT_EQ(platform::getOr<int64_t>(last, "cacheDir_size", -1),
              int64_t(HTDevice::allocatedBelow(d.cachesOf("com.test.app11"))));
    EXPECT_EQ(platform::getOr<int64_t>(last, "cacheDir_numFiles", -1), 12);
    EXPECT_EQ(platform::getOr<int64_t>(last, "bundleContainer_size", -1), 1000);
    EXPECT_EQ(platform::getOr<int64_t>(last, "tmpDir_size", -1), 0);
    EXPECT_EQ(platform::getOr<int64_t>(last, "dataContainer_size", -1), 0);
}

TEST(HoardtrimCachesProcessTest, LinksPlantedInAContainerLeadNowhere) {
    HTDevice d;
    ASSERT_NO_FATAL_FAILURE(d.start({
        {.id = "com.test.victim", .cacheBytes = 8 * kKiB},
        {.id = "com.test.library.link"},
        {.id = "com.test.caches.link"},
        {.id = "com.test.honest", .cacheBytes = 4 * kKiB},
    }));
    const std::string rootHome = d.device_.hostPath("/private/var/root");
    writeBytes(rootHome + "/Library/Caches/secret", 8 * kKiB);
    // "Library" made a link to another container, "Library/Caches" to root's home.
    fs::remove_all(d.dataContainer("com.test.library.link") + "/Library");
    fs::create_directory_symlink(d.dataContainer("com.test.victim") + "/Library",
                                 d.dataContainer("com.test.library.link") + "/Library");
    fs::remove_all(d.cachesOf("com.test.caches.link"));
    fs::create_directory_symlink(rootHome + "/Library/Caches", d.cachesOf("com.test.caches.link"));
    const uint64_t victim = HTDevice::allocatedBelow(d.cachesOf("com.test.victim"));
    const uint64_t honest = HTDevice::allocatedBelow(d.cachesOf("com.test.honest"));

    EXPECT_EQ(d.purgeable(), victim + honest);
    EXPECT_EQ(d.purge(1 << 30), victim + honest);
    EXPECT_TRUE(fs::exists(rootHome + "/Library/Caches/secret"));
    auto held = acquired();
    EXPECT_EQ(std::count(held.begin(), held.end(), "com.test.library.link"), 0);
    EXPECT_EQ(std::count(held.begin(), held.end(), "com.test.caches.link"), 0);
}

TEST(HoardtrimCachesProcessTest, ACallerWithoutTheEntitlementsIsRefused) {
    HTDevice d;
    ASSERT_NO_FATAL_FAILURE(d.start({{.id = "com.test.alpha", .cacheBytes = 4 * kKiB}}));
    auto reply = d.send(kCachesService,
                        HTDevice::operation("HOARD_PURGE_PURGE_OPERATION",
                                            Value(Dictionary{{"HOARD_PURGE_AMOUNT", 1}})),
                        HOARDTRIM_UNENTITLED_CLIENT);
    EXPECT_NE(reply.exitCode, 0);
    EXPECT_EQ(HTDevice::filesBelow(d.cachesOf("com.test.alpha")), 1u);
    // Others are still served.
    EXPECT_GT(d.purgeable(), 0u);
}

} // namespace
} // namespace hoardtrimtest

namespace hoardtrimtest {
namespace {

using namespace std::chrono_literals;

TEST(HoardtrimCachesProcessTest, HeldConnectionsAndAFloodNobodyReadsLeaveOthersServed) {
    HTDevice d;
    ASSERT_NO_FATAL_FAILURE(d.start({{.id = "com.test.alpha", .cacheBytes = 8 * kKiB}}));
    const uint64_t cache = HTDevice::allocatedBelow(d.cachesOf("com.test.alpha"));
    ASSERT_EQ(d.purgeable(), cache);
    const pid_t daemon = d.device_.servicePid(kHoardtrimLabel);
    ASSERT_GT(daemon, 0);
    const testsupport::ResidentMemoryBound memory(daemon);

    testsupport::AttackerSet attackers(d.device_, "hoardtrim-attackers");
    // Unentitled connections that say nothing, and an entitled client that never reads.
    attackers.start("hold", {testsupport::builtProgram("tests/platform/tube/tube_idle_client"),
                             kCachesService, "hold", "40"});
    attackers.start("flood", {HOARDTRIM_FLOOD_CLIENT, kCachesService, "flood", "4", "2000",
                              "HOARD_PURGE_OPERATIONS=nothing"});
    ASSERT_TRUE(attackers.ready({{"flood", "flooding"}}, 30s));

    EXPECT_EQ(d.purgeable(), cache);
    EXPECT_EQ(d.purge(1), cache);
    EXPECT_EQ(d.device_.servicePid(kHoardtrimLabel), daemon);
    EXPECT_TRUE(memory.held());
}

} // namespace
} // namespace hoardtrimtest
