#include "housekeeping/Hoardtrim/DirectoryContents.h"

#include "tests/housekeeping/Hoardtrim/HTTestFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace hoardtrim {
namespace {

using hoardtrimtest::entriesIn;
using hoardtrimtest::writeBytes;

class DirectoryContentsTest : public ::testing::Test {
protected:
    testsupport::TempDir tmp_{"hoardtrim-rm"};
    std::string caches_ = tmp_.file("Caches");
};

TEST_F(DirectoryContentsTest, SizesAndNeededBytesStopTheRemovalOnceEnoughWentAndKeepTheDirectory) {
    platform::Dictionary sizes;
    for (const char* name : {"a", "b", "c", "d"}) {
        writeBytes(caches_ + "/" + name, 100);
        sizes[name] = int64_t(40);
    }
    RemovalContext context{&sizes, 100, 0, false};

    removeDirectoryContents(caches_.c_str(), &context);

    // 40 + 40 + 40 reaches 100 with the third file; the fourth stays.
    EXPECT_EQ(context.deletedBytes, 120u);
    ASSERT_TRUE(std::filesystem::is_directory(caches_));
    EXPECT_EQ(entriesIn(caches_), 1u);
}

TEST_F(DirectoryContentsTest, WithoutContextEverythingGoesButNothingALinkPointsAt) {
    writeBytes(tmp_.file("elsewhere/precious"), 10);
    writeBytes(caches_ + "/deep/er/file", 10);
    std::filesystem::create_directory_symlink(tmp_.file("elsewhere"), caches_ + "/deep/link");
    std::filesystem::create_symlink(tmp_.file("elsewhere/precious"), caches_ + "/file-link");

    removeDirectoryContents(caches_.c_str(), nullptr);

    ASSERT_TRUE(std::filesystem::is_directory(caches_));
    EXPECT_EQ(entriesIn(caches_), 0u);
    EXPECT_TRUE(std::filesystem::exists(tmp_.file("elsewhere/precious")));
}

TEST_F(DirectoryContentsTest, ADirectoryThatIsALinkIsNotEmptied) {
    writeBytes(tmp_.file("elsewhere/precious"), 10);
    std::filesystem::create_directory_symlink(tmp_.file("elsewhere"), caches_);

    removeDirectoryContents(caches_.c_str(), nullptr);

    EXPECT_TRUE(std::filesystem::exists(tmp_.file("elsewhere/precious")));
}

} // namespace
} // namespace hoardtrim
