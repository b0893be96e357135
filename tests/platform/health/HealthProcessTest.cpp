/*
 * Checks that health data crosses process boundaries, with a device and its hub started for each
 * test. In the first, a running activity summary query in the test process has to pick up a goal
 * and a sample that a separate client program writes. In the second, the watch tool loads a
 * fixture, saves a goal and prints today, and a store in the test process reads that goal back.
 * Summaries reach the query handler while the test polls for them, so the collected list is
 * guarded by a mutex.
 */
#include "platform/dispatch/Clock.h"
#include "platform/health/VGUIModel.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <mutex>

namespace {

TEST(HealthProcessTest, AGoalAndASampleWrittenByAnotherProcessReachARunningQuery) {
    testsupport::Device device;
    ASSERT_TRUE(device.startHub().ok());
    // Declared before the model, so they outlive its last delivery.
    std::mutex mutex;
    std::vector<VTActivitySummary> got;
    // Returns a copy made under the lock, because the handler may grow the vector at any moment
    // and move its elements. Before the first delivery it gives a default summary.
    auto last = [&] {
        std::lock_guard lock(mutex);
        return got.empty() ? VTActivitySummary() : got.back();
    };
    auto count = [&] {
        std::lock_guard lock(mutex);
        return got.size();
    };
    VGUIModel model(std::make_shared<VTHealthStore>());
    model.startCurrentActivitySummaryQueryWithHandler([&](const VTActivitySummary& summary) {
        std::lock_guard lock(mutex);
        got.push_back(summary);
    });
    // The initial load has to finish before the client writes anything; otherwise the 650 and the
    // 42 could arrive as part of that load and prove nothing about updates.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !last()._isDataLoading() && count() >= 2; }));
    EXPECT_TRUE(last().activeEnergyBurnedGoal()._isZero());

    std::string client = testsupport::builtProgram("tests/platform/health/health_client");
    auto saved = device.run(client, {"goal", "650"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return last().activeEnergyBurnedGoal().doubleValueForUnit(VTUnit::kilocalorieUnit()) == 650;
    }));

    auto added = device.run(client, {"sample", "VTQuantityTypeIdentifierPushCount", "42", "count"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return last()._pushCount().doubleValueForUnit(VTUnit::countUnit()) == 42; }));
}

TEST(HealthProcessTest, TheWatchToolLoadsFixturesSavesTheGoalAndPrintsToday) {
    testsupport::Device device;
    ASSERT_TRUE(device.startHub().ok());
    std::string watch = testsupport::builtProgram("tools/watch/watch");
    auto loaded = device.run(watch, {"health", device.root(), "load", "walker"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    auto goal = device.run(watch, {"health", device.root(), "goal", "520"});
    ASSERT_EQ(goal.exitCode, 0) << goal.err;
    auto today = device.run(watch, {"health", device.root(), "today"});
    ASSERT_EQ(today.exitCode, 0) << today.err;
    // The walker's morning, whatever the hour the test runs at, under the goal saved last.
    EXPECT_NE(today.out.find("/520 kcal, exercise "), std::string::npos) << today.out;
    EXPECT_NE(today.out.find("/30 min, stand "), std::string::npos) << today.out;

    VTHealthStore store;
    auto summary =
        store.summaryForDayIndex(VTActivitySummaryIndexForDate(platform::Clock::wallNow()));
    EXPECT_EQ(summary.activeEnergyBurnedGoal().doubleValueForUnit(VTUnit::kilocalorieUnit()), 520);

    // The commands are an unknown fixture, a goal that is no number, a negative goal and a root
    // that does not exist. Every list has at least three entries, so bad[2] in the message stays
    // in range.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"health", device.root(), "load", "sprinter"},
          {"health", device.root(), "goal", "lots"},
          {"health", device.root(), "goal", "-5"},
          {"health", device.root() + "/nowhere", "today"}}) {
        auto refused = device.run(watch, bad);
        EXPECT_NE(refused.exitCode, 0) << bad[2] << " " << bad.back();
        EXPECT_NE(refused.err.find("watch health: "), std::string::npos) << refused.err;
    }
}

} // namespace
