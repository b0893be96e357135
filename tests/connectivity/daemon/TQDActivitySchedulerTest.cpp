/*
 * Checks what the scheduler submits to wake a watch app, and that it does nothing when the
 * activity library is absent. The fixture points the device root at a temporary folder, so
 * installing the library there, or leaving that out, decides which case a test sees. Submitted
 * activities are read back from the submission log.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "connectivity/daemon/TQDActivityScheduler.h"
#include "platform/activityscheduler/TASInstall.h"
#include "platform/activityscheduler/TASSubmissionLog.h"
#include "platform/foundation/DevicePath.h"
#include "tests/support/TempDir.h"

namespace {

using connectivity::TQDActivityScheduler;
using platform::activityscheduler::TASSubmissionLog;

constexpr const char* kWatchApp = "com.velbin.Stopwatch.watchkitapp";

class TQDActivitySchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The device root is shared by the whole process, so the old one is kept and put back in
        // TearDown, which runs even after a failed ASSERT.
        previousRoot_ = platform::deviceRoot();
        std::filesystem::create_directories(tmp_.file("root"));
        platform::setDeviceRoot(tmp_.file("root"));
    }
    void TearDown() override { platform::setDeviceRoot(previousRoot_); }

    testsupport::TempDir tmp_{"tqdscheduler"};
    std::string previousRoot_;
};

TEST_F(TQDActivitySchedulerTest, SubmitsTheLaunchActivityOfAnAppWithPendingContent) {
    // Installation has to come before the scheduler is constructed, since hasScheduler() depends
    // on finding the library.
    ASSERT_TRUE(platform::activityscheduler::installActivityScheduler(platform::deviceRoot()));
    TQDActivityScheduler scheduler(platform::DevicePath(platform::activityscheduler::kTASLibraryPath));
    ASSERT_TRUE(scheduler.hasScheduler());
    ASSERT_TRUE(scheduler.submitLaunchActivity(kWatchApp, false));

    auto submissions = TASSubmissionLog::submissions();
    ASSERT_EQ(submissions.size(), 1u);
    const platform::Dictionary& a = submissions[0];
    EXPECT_EQ(a.at(TASSubmissionLog::kName).asString(), std::string("com.velbin.tetherlink.") + kWatchApp);
    EXPECT_EQ(a.at(TASSubmissionLog::kApplication).asString(), kWatchApp);
    EXPECT_FALSE(a.at(TASSubmissionLog::kReason).asString().empty());
    // The activity may start within a window of 600 seconds. Only its width is checked, as both
    // ends depend on the current time.
    EXPECT_NEAR(a.at(TASSubmissionLog::kStartingBefore).asDouble() - a.at(TASSubmissionLog::kStartingAfter).asDouble(),
                600, 0.001);
    EXPECT_TRUE(a.at(TASSubmissionLog::kRequiresDeviceInactivity).asBool());
    EXPECT_FALSE(a.at(TASSubmissionLog::kShouldBeCanceledAfterDeadline).asBool());
    ASSERT_EQ(a.at(TASSubmissionLog::kRelatedApplications).asArray().size(), 1u);
    EXPECT_EQ(a.at(TASSubmissionLog::kRelatedApplications).asArray()[0].asString(), kWatchApp);
    EXPECT_EQ(a.at(TASSubmissionLog::kFileProtection).asString(), "CompleteUntilFirstUserAuthentication");
}

TEST_F(TQDActivitySchedulerTest, NoLibraryMeansNoSchedulerAndWakeUpsDoNothing) {
    // Same path as in the test above, but nothing was installed under this root.
    TQDActivityScheduler scheduler(platform::DevicePath(platform::activityscheduler::kTASLibraryPath));
    EXPECT_FALSE(scheduler.hasScheduler());
    EXPECT_FALSE(scheduler.submitLaunchActivity(kWatchApp, false));
    EXPECT_TRUE(TASSubmissionLog::submissions().empty());
}

} // namespace
