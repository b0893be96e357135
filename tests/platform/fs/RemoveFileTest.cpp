#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fs/FileFlags.h"
#include "platform/fs/RemoveFile.h"
#include "tests/platform/fs/XattrSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace platform::fs;

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

void touch(const std::string& path) {
    close(open(path.c_str(), O_CREAT | O_WRONLY, 0644));
}

// A tree with a file, a subdirectory and a link to a directory outside the tree.
class RemoveFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fstest::userXattrsSupported(dir_.path()))
            GTEST_SKIP() << "no user extended attributes under " << dir_.path();
        mkdir(tree().c_str(), 0755);
        mkdir((tree() + "/sub").c_str(), 0755);
        touch(tree() + "/sub/file");
        mkdir(dir_.file("outside").c_str(), 0755);
        touch(dir_.file("outside/keep"));
        ASSERT_EQ(symlink(dir_.file("outside").c_str(), (tree() + "/link").c_str()), 0);
    }
    std::string tree() const { return dir_.file("tree"); }

    testsupport::TempDir dir_{"removefile"};
};

TEST_F(RemoveFileTest, RemovesTheTreeButNotWhatALinkPointsTo) {
    EXPECT_EQ(removefile(tree().c_str(), nullptr, kRemoveFileRecursive), 0);
    EXPECT_FALSE(exists(tree()));
    EXPECT_TRUE(exists(dir_.file("outside/keep")));
}

TEST_F(RemoveFileTest, MissingPathIsENOENT) {
    errno = 0;
    EXPECT_EQ(removefile(dir_.file("missing").c_str(), nullptr, kRemoveFileRecursive), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(RemoveFileTest, ImmutableItemGoesToTheCallbackWithEPERM) {
    std::string file = tree() + "/sub/file";
    ASSERT_EQ(lchflags(file.c_str(), kUFImmutable), 0);
    uint32_t flags = 0;
    ASSERT_EQ(lgetflags(file.c_str(), &flags), 0);
    EXPECT_EQ(flags, kUFImmutable);

    std::vector<std::pair<std::string, int>> failures;
    RemoveFileState state;
    state.setErrorCallback([&](RemoveFileState& s, const char* path) {
        int errnum = 0;
        EXPECT_EQ(s.errorNumber(&errnum), 0);
        failures.emplace_back(path, errnum);
        return int(kRemoveFileProceed);
    });
    EXPECT_EQ(removefile(tree().c_str(), &state, kRemoveFileRecursive), 0);
    ASSERT_EQ(failures.size(), 3u); // the file, then its two non-empty parents
    EXPECT_EQ(failures[0], std::make_pair(file, EPERM));
    EXPECT_EQ(failures[1].second, ENOTEMPTY);
    EXPECT_TRUE(exists(file));
    EXPECT_FALSE(exists(tree() + "/link"));
}

TEST_F(RemoveFileTest, WithoutCallbackTheFirstFailureStops) {
    ASSERT_EQ(lchflags((tree() + "/sub/file").c_str(), kUFImmutable), 0);
    errno = 0;
    EXPECT_EQ(removefile(tree().c_str(), nullptr, kRemoveFileRecursive), -1);
    EXPECT_EQ(errno, EPERM);
    RemoveFileState state;
    EXPECT_EQ(state.errorNumber(nullptr), -1); // only inside a callback
}

} // namespace
