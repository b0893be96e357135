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
    VGUIModel model(std::make_shared<VTHealthStore>());
    std::mutex mutex;
    std::vector<VTActivitySummary> got;
    auto last = [&] {
        std::lock_guard lock(mutex);
        return got.empty() ? VTActivitySummary() : got.back();
    };
    model.startCurrentActivitySummaryQueryWithHandler([&](const VTActivitySummary& summary) {
        std::lock_guard lock(mutex);
        got.push_back(summary);
    });
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !last()._isDataLoading() && got.size() >= 2; }));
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

} // namespace
