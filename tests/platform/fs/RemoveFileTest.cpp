#include "platform/fs/RemoveFile.h"

#include "platform/fs/FileFlags.h"
#include "tests/platform/fs/XattrSupport.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

TEST_F(RemoveFileTest, KeepParentEmptiesTheDirectoryAndKeepsIt) {
    EXPECT_EQ(removefile(tree().c_str(), nullptr, kRemoveFileRecursive | kRemoveFileKeepParent), 0);
    EXPECT_TRUE(exists(tree()));
    EXPECT_FALSE(exists(tree() + "/sub"));
    EXPECT_FALSE(exists(tree() + "/link"));
    EXPECT_TRUE(exists(dir_.file("outside/keep")));
}

TEST_F(RemoveFileTest, TheConfirmCallbackSkipsAndProceedsPerItemWithItsContext) {
    touch(tree() + "/sub/keep");
    touch(tree() + "/gone");
    struct Seen {
        std::vector<std::string> paths;
        std::vector<std::string> errors;
    } seen;
    RemoveFileState state;
    state.setConfirmCallback(
        [](RemoveFileState&, const char* path, void* context) {
            auto* into = static_cast<Seen*>(context);
            into->paths.push_back(path);
            return std::string(path).ends_with("/keep") ? kRemoveFileSkip : kRemoveFileProceed;
        },
        &seen);
    state.setErrorCallback([&](RemoveFileState& s, const char* path) {
        int errnum = 0;
        EXPECT_EQ(removefile_state_get(&s, kRemoveFileStateErrno, &errnum), 0);
        seen.errors.push_back(std::string(path) + " " + std::to_string(errnum));
        return kRemoveFileSkip;
    });
    EXPECT_EQ(removefile(tree().c_str(), &state, kRemoveFileRecursive | kRemoveFileKeepParent), 0);

    EXPECT_TRUE(exists(tree() + "/sub/keep"));
    EXPECT_FALSE(exists(tree() + "/sub/file"));
    EXPECT_FALSE(exists(tree() + "/gone"));
    EXPECT_FALSE(exists(tree() + "/link"));
    std::sort(seen.paths.begin(), seen.paths.end());
    EXPECT_EQ(seen.paths,
              (std::vector<std::string>{tree() + "/gone", tree() + "/link", tree() + "/sub",
                                        tree() + "/sub/file", tree() + "/sub/keep"}));
    // The directory of the kept file cannot go: its error goes to the error callback.
    EXPECT_EQ(seen.errors,
              (std::vector<std::string>{tree() + "/sub " + std::to_string(ENOTEMPTY)}));
}

TEST_F(RemoveFileTest, AConfirmStopEndsTheRemovalWithoutError) {
    RemoveFileState state;
    int asked = 0;
    state.setConfirmCallback(
        [](RemoveFileState&, const char*, void* context) {
            ++*static_cast<int*>(context);
            return kRemoveFileStop;
        },
        &asked);
    EXPECT_EQ(removefile(tree().c_str(), &state, kRemoveFileRecursive), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(exists(tree() + "/sub/file"));
}

TEST(RemoveFileStateTest, StateGetRefusesWhatItCannotAnswer) {
    RemoveFileState state;
    int errnum = 0;
    struct Case {
        const RemoveFileState* state;
        uint32_t key;
        void* dst;
    } cases[] = {
        {nullptr, kRemoveFileStateErrno, &errnum},
        {&state, kRemoveFileStateErrno, nullptr},
        {&state, 99, &errnum},
        {&state, kRemoveFileStateErrno, &errnum}, // outside an error callback
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(removefile_state_get(c.state, c.key, c.dst), -1);
        EXPECT_EQ(errno, EINVAL);
    }
}
