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
