// Naming a peer by its executable.
#include "appinstall/FRYProcessName.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

TEST(FRYProcessNameTest, NamesTheExecutableOrSaysItIsUnknown) {
    EXPECT_EQ(appinstall::FRYProcessNameForPID(::getpid()), "appinstall_watcher_tests");
    EXPECT_EQ(appinstall::FRYProcessNameForPID(INT_MAX), "Unknown Process Name");
}
