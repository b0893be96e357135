#include "platform/fs/ProtectionClassRules.h"
#include "tests/platform/fs/XattrSupport.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace platform::fs;

class ProtectionClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fstest::userXattrsSupported(dir_.path()))
            GTEST_SKIP() << "no user extended attributes under " << dir_.path();
        fd_ = open(dir_.file("f").c_str(), O_CREAT | O_RDONLY, 0644);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        if (fd_ >= 0)
            close(fd_);
    }

    int32_t classOf() {
        int32_t value = -7;
        EXPECT_EQ(getProtectionClass(fd_, &value), 0);
        return value;
    }

    int setProtectionClass(int fd, int32_t protectionClass) {
        return rules_.setProtectionClass(fd, protectionClass);
    }

    testsupport::TempDir dir_{"protclass"};
    int fd_ = -1;
    bool locked_ = false;
    ProtectionClassRules rules_{[this] { return locked_; }};
};

TEST_F(ProtectionClassTest, UnsetIsNoneAndSetRoundTrips) {
    EXPECT_EQ(classOf(), kProtectionClassNone);
    ASSERT_EQ(setProtectionClass(fd_, kProtectionClassC), 0);
    EXPECT_EQ(classOf(), kProtectionClassC);
    EXPECT_EQ(setProtectionClass(fd_, 5), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(setProtectionClass(-1, kProtectionClassD), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(classOf(), kProtectionClassC);
}

TEST_F(ProtectionClassTest, LockedDeviceRefusesChangesInvolvingClassAOrB) {
    ASSERT_EQ(setProtectionClass(fd_, kProtectionClassB), 0);
    struct Case {
        int32_t from;
        int32_t to;
        bool refused;
    } cases[] = {{kProtectionClassB, kProtectionClassC, true},
                 {kProtectionClassC, kProtectionClassD, false},
                 {kProtectionClassD, kProtectionClassA, true},
                 {kProtectionClassD, kProtectionClassNone, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        locked_ = false;
        ASSERT_EQ(setProtectionClass(fd_, c.from), 0);
        locked_ = true;
        errno = 0;
        EXPECT_EQ(setProtectionClass(fd_, c.to), c.refused ? -1 : 0);
        EXPECT_EQ(errno, c.refused ? EPERM : 0);
        EXPECT_EQ(classOf(), c.refused ? c.from : c.to);
    }
}

TEST(ProtectionClassRulesDeathTest, RulesWithoutALockStateSourceAbort) {
    EXPECT_DEATH(ProtectionClassRules(nullptr), "without a lock-state source");
}

} // namespace
