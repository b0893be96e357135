// The scheduler library as a client binds it: loaded from the device root by path, its
// classes and constants looked up by name.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "platform/activityscheduler/TASActivityScheduler.h"
#include "platform/activityscheduler/TASInstall.h"
#include "platform/activityscheduler/TASSubmissionLog.h"
#include "platform/foundation/DevicePath.h"
#include "tests/support/Device.h"
#include "tests/support/TempDir.h"

using namespace platform;
using namespace platform::activityscheduler;
namespace fs = std::filesystem;

namespace {

constexpr const char* kLibraryPath = kTASLibraryPath;
constexpr const char* kApp = "com.velbin.Stopwatch.watchkitapp";

class TASActivitySchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot_ = deviceRoot();
        fs::create_directories(tmp_.file("root"));
        setDeviceRoot(tmp_.file("root"));
    }
    void TearDown() override {
        if (library_)
            dlclose(library_);
        setDeviceRoot(previousRoot_);
    }

    void install() { ASSERT_TRUE(installActivityScheduler(deviceRoot())); }
    template <class T>
    const T* symbol(const char* name) {
        return library_ ? static_cast<const T*>(dlsym(library_, name)) : nullptr;
    }
    // What a client does on first use: load once, look up the names.
    void bind() { library_ = dlopen(DevicePath(kLibraryPath).c_str(), RTLD_NOW | RTLD_LOCAL); }

    // The wake-up of an app with pending content, as the connectivity daemon builds it.
    bool submitWakeUp(double now) {
        auto scheduler = symbol<TASSchedulerClass>(kSchedulerClassName);
        auto activity = symbol<TASActivityClass>(kActivityClassName);
        auto protection = symbol<TASFileProtectionClass>(kFileProtectionClassName);
        if (!scheduler || !activity || !protection)
            return false;
        auto priority = symbol<int64_t>(kSchedulingPriorityUtilityName);
        auto reason = symbol<const char*>(kLaunchReasonTetherlinkPendingDataName);
        auto duration = symbol<int64_t>(kActivityDurationShortName);
        std::string name = std::string("com.velbin.tetherlink.") + kApp;
        TASActivity* a = activity->applicationLaunchActivityWithName(
            name.c_str(), priority ? *priority : 0, kApp, reason ? *reason : nullptr,
            duration ? *duration : 0, now, now + 600);
        activity->setRequiresDeviceInactivity(a, true);
        activity->setShouldBeCanceledAfterDeadline(a, false);
        const char* related[] = {kApp};
        activity->setRelatedApplications(a, related, 1);
        activity->setFileProtection(a, protection->completeUntilFirstUserAuthentication());
        bool submitted = scheduler->submitActivity(scheduler->sharedScheduler(), a);
        activity->release(a);
        return submitted;
    }

    testsupport::TempDir tmp_{"tasscheduler"};
    std::string previousRoot_;
    void* library_ = nullptr;
};

TEST_F(TASActivitySchedulerTest, ASubmittedActivityIsRecordedWithItsAttributes) {
    install();
    bind();
    ASSERT_TRUE(library_) << dlerror();
    ASSERT_TRUE(submitWakeUp(1000.0));

    auto records = TASSubmissionLog::submissions();
    ASSERT_EQ(records.size(), 1u);
    const auto& r = records[0];
    EXPECT_EQ(getOr<std::string>(r, TASSubmissionLog::kName, ""),
              std::string("com.velbin.tetherlink.") + kApp);
    EXPECT_EQ(getOr<std::string>(r, TASSubmissionLog::kApplication, ""), kApp);
    EXPECT_EQ(get<int64_t>(r, TASSubmissionLog::kPriority), *symbol<int64_t>(kSchedulingPriorityUtilityName));
    EXPECT_EQ(getOr<std::string>(r, TASSubmissionLog::kReason, ""),
              *symbol<const char*>(kLaunchReasonTetherlinkPendingDataName));
    EXPECT_EQ(get<int64_t>(r, TASSubmissionLog::kDuration), *symbol<int64_t>(kActivityDurationShortName));
    EXPECT_EQ(getOr<double>(r, TASSubmissionLog::kStartingAfter, 0), 1000.0);
    EXPECT_EQ(getOr<double>(r, TASSubmissionLog::kStartingBefore, 0), 1600.0);
    EXPECT_EQ(getOr<bool>(r, TASSubmissionLog::kRequiresDeviceInactivity, false), true);
    EXPECT_EQ(getOr<bool>(r, TASSubmissionLog::kShouldBeCanceledAfterDeadline, true), false);
    EXPECT_EQ(getOr<Array>(r, TASSubmissionLog::kRelatedApplications, {}), (Array{kApp}));
    EXPECT_EQ(getOr<std::string>(r, TASSubmissionLog::kFileProtection, ""),
              "CompleteUntilFirstUserAuthentication");

    ASSERT_TRUE(submitWakeUp(2000.0));
    records = TASSubmissionLog::submissions();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(getOr<double>(records[1], TASSubmissionLog::kStartingAfter, 0), 2000.0);
}

TEST_F(TASActivitySchedulerTest, WithoutTheLibraryNothingIsBoundAndNothingSubmitted) {
    bind();
    EXPECT_FALSE(library_);
    EXPECT_FALSE(submitWakeUp(1000.0));
    EXPECT_TRUE(TASSubmissionLog::submissions().empty());
}

// A loadable module, not a program: it does not sit among the programs with their run bit.
TEST(TASActivitySchedulerBuildTest, TheLibraryIsBuiltAsASharedObjectWithoutTheRunBit) {
    const fs::path built = TAS_BUILT_LIBRARY;
    EXPECT_EQ(built.extension(), ".so");
    const auto permissions = fs::status(built).permissions();
    EXPECT_EQ(permissions &
                  (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
              fs::perms::none);
}

TEST(TASActivitySchedulerRestoreTest, ARestoredWatchHasTheLibraryAtItsPath) {
    testsupport::Device device{{.restored = true}};
    EXPECT_TRUE(fs::is_regular_file(device.hostPath(kTASLibraryPath)));
    EXPECT_EQ(fs::status(device.hostPath(kTASLibraryPath)).permissions() & fs::perms::owner_exec,
              fs::perms::none);
}

} // namespace
