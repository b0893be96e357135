#include "platform/cpumon/CpuMonitor.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform::cpumon;

namespace {

// Limits are logged under the device root: each test gets its own.
class CpuMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
    }

    testsupport::TempDir dir_{"cpumon"};
    std::string root_ = dir_.file("root");
};

// The log as "<percentage>/<interval>" for a limit and "defaults" for its drop.
std::vector<std::string> loggedChanges() {
    std::vector<std::string> changes;
    for (const auto& change : recordedCpuMonitorLimitChanges()) {
        EXPECT_EQ(change.pid, ::getpid());
        changes.push_back(change.limit ? std::to_string(change.limit->percentage) + "/" +
                                             std::to_string(change.limit->interval)
                                       : "defaults");
    }
    return changes;
}

} // namespace

TEST_F(CpuMonitorTest, TheOwnProcessSwitchesOffAndBackToDefaults) {
    EXPECT_FALSE(cpuMonitorDisabled());
    ASSERT_EQ(proc_disable_cpumon(::getpid()), 0);
    EXPECT_TRUE(cpuMonitorDisabled());
    ASSERT_EQ(proc_set_cpumon_defaults(::getpid()), 0);
    EXPECT_FALSE(cpuMonitorDisabled());
}

TEST_F(CpuMonitorTest, AnotherProcessIsRefused) {
    errno = 0;
    EXPECT_EQ(proc_disable_cpumon(::getppid()), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(cpuMonitorDisabled());
}

TEST_F(CpuMonitorTest, ParamsAreKeptUntilTheDefaultsReturn) {
    EXPECT_FALSE(cpuMonitorParams());
    ASSERT_EQ(proc_set_cpumon_params(::getpid(), 100, 45), 0);
    ASSERT_TRUE(cpuMonitorParams());
    EXPECT_EQ(cpuMonitorParams()->percentage, 100);
    EXPECT_EQ(cpuMonitorParams()->interval, 45);
    ASSERT_EQ(proc_set_cpumon_defaults(::getpid()), 0);
    EXPECT_FALSE(cpuMonitorParams());
}

TEST_F(CpuMonitorTest, BadParamsAreRefusedAndKeepTheLastGood) {
    ASSERT_EQ(proc_set_cpumon_params(::getpid(), 50, 10), 0);
    struct Case {
        pid_t pid;
        int percentage, interval, errnum;
    } cases[] = {
        {::getppid(), 100, 10, ESRCH},
        {::getpid(), 0, 10, EINVAL},
        {::getpid(), 101, 10, EINVAL},
        {::getpid(), 100, 0, EINVAL},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(proc_set_cpumon_params(c.pid, c.percentage, c.interval), -1);
        EXPECT_EQ(errno, c.errnum);
    }
    ASSERT_TRUE(cpuMonitorParams());
    EXPECT_EQ(cpuMonitorParams()->percentage, 50);
    proc_set_cpumon_defaults(::getpid());
}

// What another process sees: each accepted limit and the drop of one, not the switch alone
// nor a refused limit.
TEST_F(CpuMonitorTest, LimitChangesAreLoggedInOrder) {
    ASSERT_EQ(proc_disable_cpumon(::getpid()), 0);
    ASSERT_EQ(proc_set_cpumon_defaults(::getpid()), 0);
    EXPECT_TRUE(loggedChanges().empty());
    ASSERT_EQ(proc_set_cpumon_params(::getpid(), 100, 22), 0);
    EXPECT_EQ(proc_set_cpumon_params(::getpid(), 100, 0), -1);
    ASSERT_EQ(proc_set_cpumon_params(::getpid(), 40, 3), 0);
    ASSERT_EQ(proc_set_cpumon_defaults(::getpid()), 0);
    ASSERT_EQ(proc_set_cpumon_defaults(::getpid()), 0);
    EXPECT_EQ(loggedChanges(), (std::vector<std::string>{"100/22", "40/3", "defaults"}));
}
