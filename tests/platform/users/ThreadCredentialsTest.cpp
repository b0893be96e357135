#include "platform/users/ThreadCredentials.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace platform::users;

namespace {

struct Seen {
    int result = -2;
    int error = 0;
    uid_t euid = 0;
    gid_t egid = 0;
    int groups = -1;
};

Seen switchOnWorker(uid_t uid, gid_t gid) {
    Seen seen;
    std::thread worker([&] {
        errno = 0;
        seen.result = pthread_setugid_np(uid, gid);
        seen.error = errno;
        seen.euid = ::geteuid();
        seen.egid = ::getegid();
        gid_t list[8];
        seen.groups = ::getgroups(8, list);
    });
    worker.join();
    return seen;
}

class ThreadCredentialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "switching users needs the superuser";
    }
    void TearDown() override { failThreadCredentialSwitchesForTesting(0); }
};

} // namespace

TEST_F(ThreadCredentialsTest, OnlyTheWorkerThreadTakesTheUser) {
    Seen seen = switchOnWorker(501, 501);
    EXPECT_EQ(seen.result, 0);
    EXPECT_EQ(seen.euid, 501u);
    EXPECT_EQ(seen.egid, 501u);
    EXPECT_EQ(seen.groups, 1);
    EXPECT_EQ(::geteuid(), 0u);
    EXPECT_EQ(::getuid(), 0u);
    EXPECT_EQ(::getegid(), 0u);
}

TEST_F(ThreadCredentialsTest, TheHookFailsTheSwitchAndChangesNothing) {
    failThreadCredentialSwitchesForTesting(EPERM);
    Seen seen = switchOnWorker(501, 501);
    EXPECT_EQ(seen.result, -1);
    EXPECT_EQ(seen.error, EPERM);
    EXPECT_EQ(seen.euid, 0u);
}
