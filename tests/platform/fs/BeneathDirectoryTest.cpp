#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/BeneathDirectory.h"
#include "platform/fs/ProtectionClass.h"
#include "tests/platform/fs/XattrSupport.h"
#include "tests/support/TempDir.h"

namespace {

using platform::fs::BeneathDirectory;
using platform::fs::kProtectionClassC;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A container with an outside folder beside it, and links in the container that lead out.
class BeneathDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        mkdir(root.file("box").c_str(), 0755);
        mkdir(root.file("outside").c_str(), 0755);
        std::ofstream(root.file("outside/secret")) << "secret";
        symlink(root.file("outside").c_str(), root.file("box/out").c_str());
        symlink(root.file("outside/secret").c_str(), root.file("box/secretlink").c_str());
        ASSERT_EQ(box.open(root.file("box")), 0);
    }

    testsupport::TempDir root{"beneath"};
    BeneathDirectory box;
};

TEST_F(BeneathDirectoryTest, MakesWritesMovesReadsAndRemoves) {
    ASSERT_EQ(box.makeFolders("a/b/c", 0750), 0);
    EXPECT_EQ(box.makeFolders("a/b/c", 0750), 0);
    struct stat st;
    ASSERT_EQ(stat(root.file("box/a/b/c").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);

    ASSERT_EQ(box.writeAtomically("a/b/c/f", bytesOf("one"), 0644, kProtectionClassC), 0);
    ASSERT_EQ(box.writeAtomically("a/b/c/f", bytesOf("two"), 0644, kProtectionClassC), 0);
    EXPECT_EQ(contents(root.file("box/a/b/c/f")), "two");

    std::ofstream(root.file("spooled")) << "spooled";
    ASSERT_EQ(box.moveInto(root.file("spooled"), "a/g", kProtectionClassC), 0);
    EXPECT_FALSE(exists(root.file("spooled")));
    ASSERT_EQ(box.move("a/g", "a/b/h"), 0);

    std::vector<uint8_t> read;
    ASSERT_EQ(box.readFile("a/b/h", read), 0);
    EXPECT_EQ(read, bytesOf("spooled"));

    EXPECT_EQ(box.removeItem("a"), 0);
    EXPECT_FALSE(exists(root.file("box/a")));
    EXPECT_EQ(box.removeItem("a"), ENOENT);
}

TEST_F(BeneathDirectoryTest, FilesWrittenGetTheProtectionClass) {
    if (!fstest::userXattrsSupported(root.path()))
        GTEST_SKIP() << "no user extended attributes here";
    std::ofstream(root.file("spooled")) << "x";
    ASSERT_EQ(box.writeAtomically("w", bytesOf("x"), 0644, kProtectionClassC), 0);
    ASSERT_EQ(box.moveInto(root.file("spooled"), "m", kProtectionClassC), 0);
    for (const char* name : {"w", "m"}) {
        int fd = open(root.file(std::string("box/") + name).c_str(), O_RDONLY);
        int32_t protectionClass = -1;
        EXPECT_EQ(platform::fs::getProtectionClass(fd, &protectionClass), 0);
        EXPECT_EQ(protectionClass, kProtectionClassC) << name;
        close(fd);
    }
}

// Every step through a planted link or out of the directory fails and touches nothing outside.
TEST_F(BeneathDirectoryTest, NeverFollowsLinksOrLeaves) {
    std::vector<uint8_t> read;
    std::ofstream(root.file("spooled")) << "x";
    struct Case {
        const char* what;
        int result;
    } cases[] = {
        {"folders through link", box.makeFolders("out/new", 0755)},
        {"write through link", box.writeAtomically("out/f", bytesOf("x"), 0644, kProtectionClassC)},
        {"move into through link", box.moveInto(root.file("spooled"), "out/f", kProtectionClassC)},
        {"move through link", box.move("out/secret", "stolen")},
        {"read through link", box.readFile("secretlink", read)},
        {"read through folder link", box.readFile("out/secret", read)},
        {"remove through link", box.removeItem("out/secret")},
        {"dot-dot", box.writeAtomically("../outside/f", bytesOf("x"), 0644, kProtectionClassC)},
        {"absolute", box.makeFolders(root.file("outside/abs"), 0755)},
        {"empty", box.writeAtomically("", bytesOf("x"), 0644, kProtectionClassC)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(c.result, 0);
    }
    EXPECT_TRUE(exists(root.file("spooled")));
    EXPECT_FALSE(exists(root.file("outside/new")));
    EXPECT_FALSE(exists(root.file("outside/f")));
    EXPECT_FALSE(exists(root.file("outside/abs")));
    EXPECT_EQ(contents(root.file("outside/secret")), "secret");
    EXPECT_TRUE(read.empty());
}

// A link planted as the last name is replaced, not written through.
TEST_F(BeneathDirectoryTest, WriteReplacesALinkAtTheName) {
    ASSERT_EQ(box.writeAtomically("secretlink", bytesOf("mine"), 0644, kProtectionClassC), 0);
    EXPECT_EQ(contents(root.file("outside/secret")), "secret");
    struct stat st;
    ASSERT_EQ(lstat(root.file("box/secretlink").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Removing a link removes the link only.
    symlink(root.file("outside").c_str(), root.file("box/out2").c_str());
    EXPECT_EQ(box.removeItem("out2"), 0);
    EXPECT_TRUE(exists(root.file("outside/secret")));
}

} // namespace
