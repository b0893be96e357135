#include "platform/fs/VolumeObjectCounts.h"

#include "tests/support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace platform::fs;

void touch(const std::string& path) {
    ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0644));
}

// A volume folder of 4 directories (itself included) and 6 files, one of them a link to a
// bigger tree beside it, and a hard link.
class VolumeObjectCountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(volume().c_str(), 0755), 0);
        for (const char* sub : {"/a", "/a/b", "/c"})
            ASSERT_EQ(::mkdir((volume() + sub).c_str(), 0755), 0);
        for (const char* file : {"/one", "/a/two", "/a/b/three", "/c/four"})
            touch(volume() + file);
        ASSERT_EQ(::link((volume() + "/one").c_str(), (volume() + "/c/hard").c_str()), 0);
        ASSERT_EQ(::mkdir(dir_.file("big").c_str(), 0755), 0);
        for (int i = 0; i < 50; ++i) {
            std::string sub = dir_.file("big/" + std::to_string(i));
            ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
            touch(sub + "/file");
        }
        ASSERT_EQ(::symlink(dir_.file("big").c_str(), (volume() + "/a/big").c_str()), 0);
    }

    std::string volume() const { return dir_.file("volume"); }

    testsupport::TempDir dir_{"volumecounts"};
};

TEST_F(VolumeObjectCountsTest, CountsTheTreeAndALinkToABigTreeOnce) {
    VolumeObjectCounts counts;
    ASSERT_EQ(volumeObjectCounts(volume().c_str(), &counts), 0);
    EXPECT_EQ(counts.directories, 4u);
    EXPECT_EQ(counts.files, 6u);
}

TEST_F(VolumeObjectCountsTest, WhatIsNotAFolderIsRefused) {
    struct Case {
        std::string path;
        int errnum;
    } cases[] = {
        {volume() + "/one", ENOTDIR},
        {volume() + "/missing", ENOENT},
        {volume() + "/a/big", ENOTDIR}, // a link is not followed
    };
    for (const auto& c : cases) {
        VolumeObjectCounts counts{7, 7};
        errno = 0;
        EXPECT_EQ(volumeObjectCounts(c.path.c_str(), &counts), -1) << c.path;
        EXPECT_EQ(errno, c.errnum) << c.path;
        EXPECT_EQ(counts.files, 7u);
    }
}

TEST_F(VolumeObjectCountsTest, AnUnreadableFolderIsCountedButNotEntered) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    ASSERT_EQ(::chmod((volume() + "/a").c_str(), 0), 0);
    VolumeObjectCounts counts;
    ASSERT_EQ(volumeObjectCounts(volume().c_str(), &counts), 0);
    ::chmod((volume() + "/a").c_str(), 0755);
    EXPECT_EQ(counts.directories, 3u);
    EXPECT_EQ(counts.files, 3u);
}

} // namespace
