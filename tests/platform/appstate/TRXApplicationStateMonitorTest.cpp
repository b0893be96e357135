// Process states set by another process reach the monitors that are interested in them.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/appstate/TRXApplicationStateMonitor.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

using namespace platform;
using namespace platform::appstate;

namespace {

// Two bundle IDs, so that a test can tell a filtered change from a lost one.
constexpr const char* kWatched = "com.velbin.Stopwatch.watchkitapp";
constexpr const char* kOther = "com.velbin.Compass.watchkitapp";

class TRXApplicationStateMonitorTest : public ::testing::Test {
protected:
    // The handler and the test body both touch changes_, so each side takes mutex_ before doing
    // so.
    void SetUp() override {
        auto hub = device_.startHub();
        ASSERT_TRUE(hub.ok()) << hub.error().description();
        monitor_.setHandler([this](const Dictionary& change) {
            std::lock_guard lock(mutex_);
            changes_.push_back(change);
        });
    }

    // Runs the control tool as a separate process, so the change has to travel through the hub. A
    // failed ASSERT here leaves this helper and not the test that called it.
    void setFromAnotherProcess(const std::string& bundleID, uint64_t state) {
        auto result = device_.run(APPSTATECTL_PATH, {"set", bundleID, std::to_string(state)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    size_t changeCount() {
        std::lock_guard lock(mutex_);
        return changes_.size();
    }
    // Returns a copy, so the caller compares it without holding the lock. An index past the end
    // throws from at().
    Dictionary change(size_t i) {
        std::lock_guard lock(mutex_);
        return changes_.at(i);
    }

    // Members are destroyed in reverse order: monitor_ goes first, while the mutex and list its
    // handler uses still exist, and device_ goes last.
    testsupport::Device device_;
    std::mutex mutex_;
    std::vector<Dictionary> changes_;
    TRXApplicationStateMonitor monitor_;
};

TEST_F(TRXApplicationStateMonitorTest, EveryStateReachesTheInterestedMonitorInOrder) {
    monitor_.updateInterestedBundleIDs({"fake.bundleid.to.avoid.subscribing.to.all", kWatched});
    EXPECT_EQ(monitor_.applicationStateForApplication(kWatched), TRXApplicationStateUnknown);

    // Ends with 0, so going back to zero has to be reported as a change too.
    const uint64_t states[] = {1, 2, 4, 8, 16, 32, 0};
    for (size_t i = 0; i < std::size(states); ++i) {
        SCOPED_TRACE(states[i]);
        setFromAnotherProcess(kWatched, states[i]);
        // Waiting for exactly i + 1 changes before the next set ties each report to its state:
        // after the set of 4 (i = 2) the count must be 3.
        ASSERT_TRUE(testsupport::waitUntil([&] { return changeCount() == i + 1; }));
        EXPECT_EQ(change(i), (Dictionary{{TRXApplicationStateDisplayIDKey, kWatched},
                                         {TRXApplicationStateKey, states[i]}}));
        EXPECT_EQ(monitor_.applicationStateForApplication(kWatched), states[i]);
    }
}

TEST_F(TRXApplicationStateMonitorTest, OnlyBundlesInTheInterestListAreReported) {
    monitor_.updateInterestedBundleIDs({kWatched});
    // The unwatched bundle is set first. Were it reported, it would be expected ahead of the
    // watched one and show up as change 0.
    setFromAnotherProcess(kOther, TRXApplicationStateForegroundRunning);
    setFromAnotherProcess(kWatched, TRXApplicationStateBackgroundRunning);
    ASSERT_TRUE(testsupport::waitUntil([&] { return changeCount() == 1; }));
    EXPECT_EQ(getOr<std::string>(change(0), TRXApplicationStateDisplayIDKey, ""), kWatched);
    // Not reported, still readable.
    EXPECT_EQ(monitor_.applicationStateForApplication(kOther), TRXApplicationStateForegroundRunning);

    // Replaced by the other: the first is no longer heard.
    monitor_.updateInterestedBundleIDs({kOther});
    // Same order as before: the bundle that should stay silent goes first, so the second change
    // also marks the point by which the silent one would have shown.
    setFromAnotherProcess(kWatched, TRXApplicationStateTerminated);
    setFromAnotherProcess(kOther, TRXApplicationStateTerminated);
    ASSERT_TRUE(testsupport::waitUntil([&] { return changeCount() == 2; }));
    EXPECT_EQ(getOr<std::string>(change(1), TRXApplicationStateDisplayIDKey, ""), kOther);
    EXPECT_EQ(changeCount(), 2u);
}

} // namespace
