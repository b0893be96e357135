/*
 * Tests GuardedFolder::open, which returns a descriptor for a folder or fails with an errno, and
 * makes missing folders on the way if asked. Its central rule is that a symbolic link is followed
 * only from a folder that other users cannot change, since they could otherwise redirect the path.
 * The tests go through openResult, which turns the outcome into one number, 0 or the errno. Cases
 * that give a folder to another user need root and are left out without it.
 */
#include "platform/foundation/GuardedFolder.h"

#include "tests/support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::GuardedFolder;

namespace {

constexpr uid_t kMobile = 501;

// A user's home: "home" belongs to the user (or is writable by all), "secret" is ours alone.
class GuardedFolderWalk : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.file("home"));
        fs::create_directories(dir.file("secret"));
        ::chmod(dir.file("secret").c_str(), 0700);
    }
    // The folder's inode when opened, or the errno.
    int openResult(const std::string& path, GuardedFolder::Missing missing, ino_t* inode = nullptr,
                   GuardedFolder::Owner owner = GuardedFolder::Owner::SelfOrRoot) {
        int fd = GuardedFolder::open(path, missing, owner);
        // errno has to be read before another call can overwrite it.
        if (fd < 0)
            return errno;
        // Asking the descriptor, not the path, gives the inode of the folder really opened, even
        // when it was reached through a link.
        struct stat st {};
        ::fstat(fd, &st);
        if (inode)
            *inode = st.st_ino;
        ::close(fd);
        return 0;
    }
    testsupport::TempDir dir{"guarded-folder"};
};

TEST_F(GuardedFolderWalk, MakesMissingFoldersOnlyWhenAsked) {
    const std::string path = dir.file("home/a/b");
    EXPECT_EQ(openResult(path, GuardedFolder::Missing::Fail), ENOENT);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(openResult(path, GuardedFolder::Missing::Make), 0);
    EXPECT_TRUE(fs::is_directory(path));
}

// A link is taken only where nobody but us could have put it.
TEST_F(GuardedFolderWalk, FollowsALinkOnlyInAFolderNoOneElseMayChange) {
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void(const std::string& home)> spoil; // makes home untrusted, or not
        int expected;
    };
    const Case cases[] = {
        {"our own folder", false, [](const std::string&) {}, 0},
        {"a folder everyone may write", false,
         [](const std::string& home) { ::chmod(home.c_str(), 0777); }, ELOOP},
        {"a folder of the mobile user", true,
         [](const std::string& home) { ASSERT_EQ(::chown(home.c_str(), kMobile, kMobile), 0); },
         ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        const std::string home = dir.file(std::string("home-") + c.name);
        fs::create_directories(home);
        // The link is planted before spoil changes the folder, so the outcome depends on who may
        // change the folder when it is opened, not on who made the link.
        ASSERT_EQ(::symlink(dir.file("secret").c_str(), (home + "/Logs").c_str()), 0);
        c.spoil(home);
        for (auto missing : {GuardedFolder::Missing::Fail, GuardedFolder::Missing::Make}) {
            EXPECT_EQ(openResult(home + "/Logs", missing), c.expected);
            EXPECT_EQ(openResult(home + "/Logs/Wareferry", GuardedFolder::Missing::Make),
                      c.expected);
        }
        // The folder behind the link may appear only where following was allowed; a refusal must
        // leave nothing made there. It is then removed, so the next case starts without it.
        EXPECT_EQ(fs::exists(dir.file("secret/Wareferry")), c.expected == 0);
        fs::remove_all(dir.file("secret/Wareferry"));
    }
}

TEST_F(GuardedFolderWalk, ALinkOfOursLeadsWhereItPoints) {
    // The target is relative to home, which holds the link, and not to the working directory;
    // equal inodes show that both paths reach the same folder.
    ASSERT_EQ(::symlink("../secret", dir.file("home/up").c_str()), 0);
    ino_t reached = 0, secret = 0;
    ASSERT_EQ(openResult(dir.file("home/up"), GuardedFolder::Missing::Fail, &reached), 0);
    ASSERT_EQ(openResult(dir.file("secret"), GuardedFolder::Missing::Fail, &secret), 0);
    EXPECT_EQ(reached, secret);
}

TEST_F(GuardedFolderWalk, RefusesAFolderOfAnotherUserUnlessAskedFor) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder away";
    ASSERT_EQ(::chown(dir.file("home").c_str(), kMobile, kMobile), 0);
    EXPECT_EQ(openResult(dir.file("home"), GuardedFolder::Missing::Fail), EPERM);
    EXPECT_EQ(openResult(dir.file("home"), GuardedFolder::Missing::Fail, nullptr,
                         GuardedFolder::Owner::Anyone),
              0);
}

TEST_F(GuardedFolderWalk, RefusesAFileOnTheWay) {
    // If creat fails, close gets -1 and fails too, so this one assertion covers both calls.
    ASSERT_EQ(::close(::creat(dir.file("home/file").c_str(), 0644)), 0);
    EXPECT_EQ(openResult(dir.file("home/file/x"), GuardedFolder::Missing::Make), ENOTDIR);
}

} // namespace
