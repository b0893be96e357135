#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/fs/CopyFile.h"
#include "tests/platform/fs/XattrSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace platform::fs;

constexpr uint32_t kTreeCopy = kCopyFileAll | kCopyFileRecursive | kCopyFileNoFollow |
                               kCopyFileClone;

std::string textOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string attributeOf(const std::string& path, const char* name) {
    char value[64];
    ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "" : std::string(value, size_t(n));
}

class CopyFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fstest::userXattrsSupported(dir_.path()))
            GTEST_SKIP() << "no user extended attributes under " << dir_.path();
        std::string src = source();
        mkdir(src.c_str(), 0750);
        mkdir((src + "/sub").c_str(), 0700);
        std::ofstream(src + "/sub/data") << "payload";
        chmod((src + "/sub/data").c_str(), 0640);
        setxattr((src + "/sub/data").c_str(), "user.velbin.protclass", "3", 1, 0);
        setxattr((src + "/sub/data").c_str(), kACLAttribute, "acl", 3, 0);
        symlink("/etc/passwd", (src + "/link").c_str());
        struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
        utimensat(AT_FDCWD, (src + "/sub/data").c_str(), old, 0);
    }
    std::string source() const { return dir_.file("src"); }
    std::string copy() const { return dir_.file("copy"); }

    testsupport::TempDir dir_{"copyfile"};
};

TEST_F(CopyFileTest, TreeKeepsDataAttributesModesTimesAndLinks) {
    ASSERT_EQ(copyfile(source().c_str(), copy().c_str(), kTreeCopy), 0) << strerror(errno);
    std::string data = copy() + "/sub/data";
    EXPECT_EQ(textOf(data), "payload");
    EXPECT_EQ(attributeOf(data, "user.velbin.protclass"), "3");
    EXPECT_EQ(attributeOf(data, kACLAttribute), "acl");
    struct stat st;
    ASSERT_EQ(stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000);
    ASSERT_EQ(stat((copy() + "/sub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(stat(copy().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    char target[64] = {};
    ASSERT_GT(readlink((copy() + "/link").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/etc/passwd");
}

TEST_F(CopyFileTest, OwnerIsCopied) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files away";
    ASSERT_EQ(lchown((source() + "/sub/data").c_str(), 501, 502), 0);
    ASSERT_EQ(copyfile(source().c_str(), copy().c_str(), kTreeCopy), 0);
    struct stat st;
    ASSERT_EQ(stat((copy() + "/sub/data").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 501u);
    EXPECT_EQ(st.st_gid, 502u);
}

TEST_F(CopyFileTest, WithoutAttributeFlagsOnlyTheACLOrNothingIsCopied) {
    std::string from = source() + "/sub/data";
    std::string to = dir_.file("data-copy");
    ASSERT_EQ(copyfile(from.c_str(), to.c_str(), kCopyFileData | kCopyFileACL), 0);
    EXPECT_EQ(attributeOf(to, kACLAttribute), "acl");
    EXPECT_EQ(attributeOf(to, "user.velbin.protclass"), "");
}

TEST_F(CopyFileTest, DestinationLinkIsNeverFollowed) {
    std::string victim = dir_.file("victim");
    std::ofstream(victim) << "untouched";
    std::string to = dir_.file("trap");
    ASSERT_EQ(symlink(victim.c_str(), to.c_str()), 0);
    errno = 0;
    EXPECT_EQ(copyfile((source() + "/sub/data").c_str(), to.c_str(), kTreeCopy), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(textOf(victim), "untouched");
}

} // namespace
