// The migration state's statistics and failure report, the progress curve and the user-data
// disposition, on a fresh device root.
#include "migrator/KQMigrationState.h"

#include "migrator/KQCarryOverMigrationStatistics.h"
#include "migrator/KQIncident.h"
#include "migrator/KQProgressEstimate.h"
#include "migrator/KQUserDataDisposition.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/metrics/MetricPost.h"
#include "platform/migration/KQEnvironment.h"
#include "tests/migrator/MigratorTestLog.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using carryover::KQIncident;
using carryover::KQMigrationState;
using carryover::KQProgressEstimate;
using carryover::KQUserDataDisposition;
using platform::Dictionary;
using platform::Value;
using platform::migration::KQEnvironment;

// Gives each test a newly created device root inside a temporary directory. The device answers are
// reset on both sides of a test, so a build version set by one does not reach the next.
class MigratorDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() makes gtest skip the test body, so no test runs on a root
        // that could not be created.
        ASSERT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
        platform::devinfo::resetAnswersForTesting();
    }
    void TearDown() override { platform::devinfo::resetAnswersForTesting(); }

    // Has to stay declared before root_, whose initializer uses it: members are initialized in
    // declaration order.
    testsupport::TempDir tmp_;
    std::string root_ = tmp_.file("root");
};

// Follows the incidents from the state into the posted metric file and decodes that file, so the
// check covers what is stored and not just the counters in memory. Kind 1 adds to the
// returned-false count and kind 2 to the crash count, here once and twice. Kind 0 changes none of
// the three counts checked.
TEST_F(MigratorDeviceTest, StatisticsCountIncidentsByKind) {
    KQMigrationState state;
    for (uint32_t kind : {1u, 2u, 2u, 0u})
        state.addMigrationIncident(KQIncident::incidentWithKind(kind, nullptr, "detail"));
    // The fraction is dropped, not rounded: 2.75 is reported as 2.
    state.addFastPluginDuration(2.75);
    state.reportTelemetry(-4, Dictionary{{"previousBuildVersion", "b1"},
                                         {"SyntheticDidUpgrade", true},
                                         {"DidRestoreFromCloudBackup", true}});

    auto files = platform::metrics::postedMetricFiles(carryover::kKQMigrationStatisticsMetricId);
    ASSERT_EQ(files.size(), 1u);
    auto bytes = platform::readFile(files[0]);
    ASSERT_TRUE(bytes.ok());
    platform::protobuf::PBDataReader reader(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    carryover::KQCarryOverMigrationStatistics read;
    ASSERT_TRUE(carryover::KQCarryOverMigrationStatisticsReadFrom(read, reader));
    EXPECT_EQ(read.pluginReturnedFalseCount(), 1u);
    EXPECT_EQ(read.pluginCrashCount(), 2u);
    EXPECT_EQ(read.pluginWatchdogCount(), 0u);
    EXPECT_EQ(read.duration(), 0u); // a negative duration is none
    EXPECT_EQ(read.fastPluginDuration(), 2u);
    ASSERT_TRUE(read.buildMigratedFrom());
    EXPECT_EQ(*read.buildMigratedFrom(), "b1");
    EXPECT_TRUE(read.migratedAfterUpgrade());
    // The cloud key alone sets the cloud-source flag. It does not imply the general backup flag,
    // which follows a key of its own.
    EXPECT_FALSE(read.migratedFromBackup());
    EXPECT_TRUE(read.migratedFromBackupSourceSkelda());
}

// The title depends on how many incidents the run collected: no suffix for none, "(single reason)"
// for one and "(multiple reasons)" for two. The build named in it comes from the device answer set
// here.
TEST_F(MigratorDeviceTest, FailureReportNamesTheRunsIncidents) {
    platform::devinfo::setAnswerForTesting("BuildVersion", "b7");
    struct Case {
        std::vector<uint32_t> kinds;
        std::string title;
    };
    const Case cases[] = {
        {{}, "Title=Data%20Migration%20failed%20on%20b7&"},
        {{1}, "Title=Data%20Migration%20failed%20on%20b7%20(single%20reason)&"},
        {{1, 2}, "Title=Data%20Migration%20failed%20on%20b7%20(multiple%20reasons)&"},
    };
    for (const auto& c : cases) {
        // A new state for each case, so that incidents do not add up from one case to the next.
        KQMigrationState state;
        for (uint32_t kind : c.kinds)
            state.addMigrationIncident(KQIncident::incidentWithKind(kind, nullptr, "it failed"));
        std::string query = state.problemReportQuery();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The "&" closing the expected title also rules out an unexpected suffix.
        EXPECT_EQ(query.rfind(c.title, 0), 0u) << query;
        // Spaces are escaped as %20, while the slashes and the apostrophe stay as they are.
        EXPECT_NE(query.find("&Classification=Crash/Hang/Data%20Loss&Reproducibility=I%20Didn't%20"
                             "Try&ComponentID="),
                  std::string::npos)
            << query;
        // The reasons section has to appear exactly when there are incidents; an empty run must
        // not carry its heading.
        EXPECT_EQ(query.find("Reasons:") != std::string::npos, !c.kinds.empty()) << query;
    }
}

// Ticks of the window's timer at ten a second, as the run's clock sees them.
TEST(KQProgressEstimateTest, FollowsTheEstimateThenSlowsShortOfTheEnd) {
    KQProgressEstimate progress;
    progress.reset(100);
    EXPECT_EQ(progress.currentProgress(1000), 0.0f); // nothing started yet
    progress.noteStart(1000);
    float value = 0;
    // The last tick falls at 1099.9, just short of the estimated 100 seconds, where progress has
    // come to about 0.4.
    for (int tick = 0; tick < 1000; ++tick)
        value = progress.currentProgress(1000 + tick * 0.1);
    EXPECT_NEAR(value, 0.4f, 1e-3);
    // Goes on from 1100.05 to 1299.95, about three times the estimate. These 200 seconds add
    // another 0.4, as much as the first 100 did, so progress has slowed to half its average pace.
    for (int tick = 0; tick < 2000; ++tick)
        value = progress.currentProgress(1100.05 + tick * 0.1);
    EXPECT_NEAR(value, 0.8f, 1e-3);
    // An overdue run is held at exactly 0.99, an hour later as well as after ten million seconds,
    // so the bar does not show completion by the passing of time alone.
    EXPECT_EQ(progress.currentProgress(1000 + 300 + 3600), 0.99f);
    EXPECT_EQ(progress.currentProgress(1000 + 1e7), 0.99f);
}

// With an estimate of 0 there is no planned length to follow, so progress depends on the elapsed
// time alone. After 360 seconds it is tanh(0.25), about 0.245, which fits a scale of 1440 seconds,
// and it keeps rising after that.
TEST(KQProgressEstimateTest, WithoutEstimatesFollowsTheCurveFromTheFirstTick) {
    KQProgressEstimate progress;
    progress.reset(0);
    progress.noteStart(50);
    float early = progress.currentProgress(50 + 360);
    EXPECT_NEAR(early, std::tanh(0.25), 1e-5);
    EXPECT_GT(progress.currentProgress(50 + 720), early);
}

// The expected values add up bits: 2 for an upgrade, 4 for a restore from backup, 8 for a backup
// from a different device and 16 for a cloud backup. Bit 1 is set in the cases where neither the
// upgrade nor the restore key is true. That is why the different-device key alone gives 1 | 8,
// while restore and cloud together give 4 | 16 without the 1.
TEST(KQUserDataDispositionTest, BitsOfTheDictionary) {
    struct Case {
        Dictionary disposition;
        uint64_t bits;
    };
    const Case cases[] = {
        {{{"SyntheticDidUpgrade", true}}, 2},
        {{{"SyntheticDidUpgrade", true}, {"DidRestoreFromBackup", true}}, 6},
        {{{"DidRestoreFromBackup", true}}, 4},
        {{}, 1},
        {{{"DidMigrateBackupFromDifferentDevice", true}}, 1 | 8},
        {{{"DidRestoreFromBackup", true}, {"DidRestoreFromCloudBackup", true}}, 4 | 16},
        // Of another type: missing.
        {{{"SyntheticDidUpgrade", "yes"}, {"DidRestoreFromBackup", Dictionary{}}}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KQUserDataDisposition::bitsOf(c.disposition), c.bits)
            << Value(c.disposition).description();
    // Having no dictionary counts the same as having an empty one.
    EXPECT_EQ(KQUserDataDisposition::bitsOf(std::nullopt), 1u);
}

TEST_F(MigratorDeviceTest, StoredDispositionOfAnotherBuildIsReplaced) {
    carryover_test::MigratorTestLog log;
    auto& environment = KQEnvironment::sharedInstance();
    // Stores a disposition for b1 that also claims a restore, so that anything carried over into
    // the one for b2 would be noticed.
    ASSERT_TRUE(environment.setUserDataDispositionPref(
        Dictionary{{"buildVersion", "b1"}, {"DidRestoreFromBackup", true}}));
    // The first argument is the running build, the second the build that was last recorded.
    auto made = KQUserDataDisposition::dictionaryWithBuildVersion("b2", "b1");
    ASSERT_TRUE(made);
    EXPECT_EQ(log.count(7, "Disposition dictionary with build version b1 is out of date"), 1u);
    EXPECT_EQ(platform::getOr<std::string>(*made, "buildVersion", ""), "b2");
    EXPECT_EQ(platform::getOr<std::string>(*made, "previousBuildVersion", ""), "b1");
    // Only the upgrade bit is set. Had the restore flag of the stored dictionary survived, the
    // result would be 6.
    EXPECT_EQ(KQUserDataDisposition::bitsOf(made), 2u);
    // Kept for the build: after the run records b2 as the last build, it still names b1.
    auto again = KQUserDataDisposition::dictionaryWithBuildVersion("b2", "b2");
    // A dictionary made anew from these arguments would name b2 as the previous build. Finding b1
    // shows that the stored one was used.
    EXPECT_EQ(platform::getOr<std::string>(*again, "previousBuildVersion", ""), "b1");
    // Without a running build there is nothing to match a stored disposition against, and no
    // dictionary is returned.
    EXPECT_FALSE(KQUserDataDisposition::dictionaryWithBuildVersion(std::nullopt, "b1"));
}

} // namespace
