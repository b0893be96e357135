#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/BulkAttributes.h"
#include "tests/support/TempDir.h"

namespace {

using namespace platform::fs;

TEST(BulkAttributes, SmallBuffersStillSeeEveryEntryOnce) {
    testsupport::TempDir dir("bulk");
    for (int i = 0; i < 40; ++i)
        std::ofstream(dir.file("file" + std::to_string(i))) << std::string(size_t(i) * 100, 'x');
    mkdir(dir.file("empty").c_str(), 0755);
    mkdir(dir.file("full").c_str(), 0755);
    std::ofstream(dir.file("full/a")) << "a";
    link(dir.file("file1").c_str(), dir.file("full/hard").c_str());

    BulkAttributeReader reader(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    std::map<std::string, BulkAttributeEntry> seen;
    std::vector<BulkAttributeEntry> batch;
    int batches = 0;
    for (int n; (n = reader.read(batch, 256)) > 0; ++batches) {
        for (const BulkAttributeEntry& entry : batch)
            EXPECT_TRUE(seen.emplace(entry.name, entry).second) << entry.name;
    }
    EXPECT_EQ(seen.size(), 42u);
    EXPECT_GT(batches, 1);

    EXPECT_EQ(seen["empty"].type, BulkObjectType::Directory);
    EXPECT_TRUE(seen["empty"].returned & kBulkAttrEntryCount);
    EXPECT_EQ(seen["empty"].entryCount, 0u);
    EXPECT_EQ(seen["full"].entryCount, 2u);
    EXPECT_EQ(seen["file1"].linkCount, 2u);
    struct stat st;
    ASSERT_EQ(stat(dir.file("file39").c_str(), &st), 0);
    EXPECT_EQ(seen["file39"].allocatedSize, uint64_t(st.st_blocks) * 512);
    EXPECT_EQ(seen["file39"].fileID, st.st_ino);
}

} // namespace
