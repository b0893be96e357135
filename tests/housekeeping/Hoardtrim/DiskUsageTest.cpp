#include "housekeeping/Hoardtrim/DiskUsage.h"

#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"
#include "tests/housekeeping/Hoardtrim/HTTestFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <mutex>

namespace hoardtrim {
namespace {

using hoardtrimtest::allocated;
using hoardtrimtest::writeBytes;

class DiskUsageTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::log::Logger::setDebugEnabled(true);
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line.message);
        });
    }
    void TearDown() override {
        platform::log::setTestSink({});
        platform::log::Logger::setDebugEnabled(false);
    }
    size_t linesContaining(const std::string& text) {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const auto& line : lines_)
            n += line.find(text) != std::string::npos;
        return n;
    }

    testsupport::TempDir tmp_{"hoardtrim-du"};
    std::string top_ = tmp_.file("top");
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST_F(DiskUsageTest, CountsAFileOfTwoHardLinksOnceAndRecordsSinglyLinkedFiles) {
    writeBytes(top_ + "/a/linked", 8192);
    std::filesystem::create_directories(top_ + "/b");
    std::filesystem::create_hard_link(top_ + "/a/linked", top_ + "/b/other-name");
    writeBytes(top_ + "/single", 4096);
    std::filesystem::create_directories(top_ + "/empty");

    platform::Dictionary perFile;
    auto totals = diskUsageAtPathWithExclusions(&top_, nullptr, &perFile);

    EXPECT_EQ(totals.bytes, allocated(top_ + "/a/linked") + allocated(top_ + "/single"));
    EXPECT_EQ(totals.files, 2u);
    EXPECT_EQ(linesContaining("Skipping hardlinked file at"), 1u);
    // Only the singly linked file has a record of its own.
    EXPECT_EQ(perFile.size(), 1u);
    EXPECT_EQ(platform::getOr<int64_t>(perFile, "single", -1),
              int64_t(allocated(top_ + "/single")));
}

TEST_F(DiskUsageTest, AnExcludedDirectoryIsNeitherOpenedNorCounted) {
    writeBytes(top_ + "/kept/file", 4096);
    writeBytes(top_ + "/excluded/file", 65536);
    writeBytes(top_ + "/excluded/deeper/file", 65536);
    const std::vector<std::string> exclusions{top_ + "/excluded"};

    auto totals = diskUsageAtPathWithExclusions(&top_, &exclusions, nullptr);

    EXPECT_EQ(totals.bytes, allocated(top_ + "/kept/file"));
    EXPECT_EQ(totals.files, 1u);
    EXPECT_EQ(linesContaining("excluded/deeper"), 0u);
}

TEST_F(DiskUsageTest, TheWalkedPathItselfMayBeAFileOrALinkButALinkInsideLeadsNowhere) {
    writeBytes(tmp_.file("outside/big"), 262144);
    writeBytes(top_ + "/file", 12288);
    std::filesystem::create_directory_symlink(tmp_.file("outside"), top_ + "/link-to-outside");
    std::filesystem::create_directory_symlink(tmp_.file("outside"), tmp_.file("top-link"));

    struct Case {
        const char* name;
        std::string path;
        uint64_t bytes;
        uint64_t files;
    };
    const std::string file = top_ + "/file";
    const std::string link = tmp_.file("top-link");
    const Case cases[] = {
        {"a regular file", file, allocated(file), 1},
        {"a link as the walked path: the link itself", link, allocated(link), 1},
        {"a tree with a link to outside", top_,
         allocated(file) + allocated(top_ + "/link-to-outside"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto totals = diskUsageAtPathWithExclusions(&c.path, nullptr, nullptr);
        EXPECT_EQ(totals.bytes, c.bytes);
        EXPECT_EQ(totals.files, c.files);
    }
}

TEST_F(DiskUsageTest, NoPathOrAMissingOneAnswersNothing) {
    EXPECT_EQ(diskUsageAtPathWithExclusions(nullptr, nullptr, nullptr).files, 0u);
    EXPECT_EQ(linesContaining("path is nil"), 1u);
    EXPECT_EQ(diskUsageAtPath(tmp_.file("missing")), 0u);
    EXPECT_EQ(linesContaining("Failed to open directory"), 1u);
}

} // namespace
} // namespace hoardtrim
