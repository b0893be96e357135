#include "platform/cpumon/CpuMonitor.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform::cpumon;

TEST(CpuMonitorTest, TheOwnProcessSwitchesOffAndBackToDefaults) {
    EXPECT_FALSE(cpuMonitorDisabled());
    ASSERT_EQ(proc_disable_cpumon(::getpid()), 0);
    EXPECT_TRUE(cpuMonitorDisabled());
    ASSERT_EQ(proc_set_cpumon_defaults(::getpid()), 0);
    EXPECT_FALSE(cpuMonitorDisabled());
}

TEST(CpuMonitorTest, AnotherProcessIsRefused) {
    errno = 0;
    EXPECT_EQ(proc_disable_cpumon(::getppid()), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(cpuMonitorDisabled());
}

TEST(CpuMonitorTest, ParamsAreKeptUntilTheDefaultsReturn) {
    EXPECT_FALSE(cpuMonitorParams());
    ASSERT_EQ(proc_set_cpumon_params(::getpid(), 100, 45), 0);
    ASSERT_TRUE(cpuMonitorParams());
    EXPECT_EQ(cpuMonitorParams()->percentage, 100);
    EXPECT_EQ(cpuMonitorParams()->interval, 45);
    ASSERT_EQ(proc_set_cpumon_defaults(::getpid()), 0);
    EXPECT_FALSE(cpuMonitorParams());
}

TEST(CpuMonitorTest, BadParamsAreRefusedAndKeepTheLastGood) {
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
