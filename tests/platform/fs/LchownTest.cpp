#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Lchown.h"
#include "tests/support/TempDir.h"

namespace {

using namespace platform::fs;

struct stat statOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

class LchownTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "changing owners needs the superuser";
        ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644));
        ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    }
    void TearDown() override { failLchownsForTesting(nullptr, 0); }

    testsupport::TempDir dir{"lchown"};
    std::string file = dir.file("file");
    std::string link = dir.file("link");
};

} // namespace

TEST_F(LchownTest, ReownsTheLinkItselfNeverItsTarget) {
    ASSERT_EQ(lchownItem(link.c_str(), 33, 33), 0);
    EXPECT_EQ(statOf(link).st_uid, 33u);
    EXPECT_EQ(statOf(link).st_gid, 33u);
    EXPECT_EQ(statOf(file).st_uid, 0u);
}

TEST_F(LchownTest, TheHookFailsOnlyThePickedPathsAndTouchesNothing) {
    failLchownsForTesting([&](const std::string& path) { return path == file; }, EPERM);
    errno = 0;
    EXPECT_EQ(lchownItem(file.c_str(), 33, 33), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(statOf(file).st_uid, 0u);
    EXPECT_EQ(lchownItem(link.c_str(), 33, 33), 0);

    failLchownsForTesting(nullptr, 0);
    EXPECT_EQ(lchownItem(file.c_str(), 33, 33), 0);
    EXPECT_EQ(statOf(file).st_uid, 33u);
}
