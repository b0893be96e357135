/*
 * Checks how space is won back from a media library and how tracks that nothing holds are removed.
 * Tracks with files of known sizes are measured at rising urgency and then cleared, and the
 * returned byte counts are compared with what is left on disk and in the library. A link in place
 * of a media file must go without its target being touched. The orphan test gives its tracks
 * different reasons to stay or go and runs the narrower caches-only removal first, since the full
 * one would delete those tracks too.
 */
#include "platform/medialib/SV3PurgeableStorage.h"

#include "platform/medialib/SV3LibraryFolders.h"
#include "platform/medialib/SV3OrphanedTracks.h"
#include "platform/medialib/SV3Track.h"
#include "tests/platform/medialib/LibraryFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using namespace platform::medialib;

namespace {

// lstat looks at the link itself, so a link whose target is gone still counts as existing. stat
// would report it as missing and hide a link left behind.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Redownloadable tracks of 100, 200, 400 and 800 bytes: the first in no container, the
// second in a hidden one, the third in a visible one, the fourth kept local; a fifth of
// 1600 bytes cannot be downloaded again.
class SV3PurgeableStorageTest : public medialibtest::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // The streams below create files but not directories, so the media folder has to exist
        // first.
        mkdir(SV3LibraryFolders::mediaFolder(*library).c_str(), 0755);
        exec("INSERT INTO container (container_pid, is_hidden) VALUES (10, 1), (11, 0)");
        for (int64_t pid = 1; pid <= 5; ++pid) {
            addTrack(pid, "T");
            const std::string location = "t" + std::to_string(pid) + ".m4a";
            // The shift doubles the size with each id: 100 << 0 is 100 for track 1 and 100 << 4 is
            // 1600 for track 5. No two sets of tracks add up to the same total, so a sum shows
            // exactly which tracks it includes.
            std::ofstream(path(pid)) << std::string(size_t(100) << (pid - 1), 'x');
            exec("UPDATE item SET base_location_id = 300, location = ?, is_store_redownloadable "
                 "= ? WHERE item_pid = ?",
                 {Value(location), Value(pid == 5 ? 0 : 1), Value(static_cast<long long>(pid))});
            // Higher ids were played earlier: track 1 gets 9 and track 5 gets 5. The track that
            // cannot be downloaded again would therefore be the first to go if it were eligible.
            exec("INSERT INTO item_stats (item_pid, date_played) VALUES (?, ?)",
                 {Value(static_cast<long long>(pid)), Value(static_cast<long long>(10 - pid))});
        }
        exec("INSERT INTO container_item (container_pid, item_pid) VALUES (10, 2), (11, 3)");
        exec("INSERT INTO item_store (item_pid, is_local) VALUES (4, 1)");
    }
    std::string path(int64_t pid) {
        return SV3LibraryFolders::mediaFolder(*library) + "/t" + std::to_string(pid) + ".m4a";
    }
};

TEST_F(SV3PurgeableStorageTest, TheSizeGrowsWithUrgencyAsTheRuleSays) {
    // Each level adds one track to those before it: 100, then 200 from the hidden container, 400
    // from the visible one and 800 kept local. The 1600 bytes of track 5 are in none of the sums.
    const int64_t expected[] = {100, 300, 700, 1500};
    for (int urgency = 0; urgency <= 3; ++urgency)
        EXPECT_EQ(SV3PurgeableStorage::purgeableStorageSizeWithUrgency(*library, urgency),
                  expected[urgency])
            << urgency;
    EXPECT_EQ(SV3PurgeableStorage::purgeableStorageSizeWithUrgency(*library, -1), 0);
}

// Files go whole until the amount is reached: 800 from track 4 is short of 900, and 400 from track
// 3 makes it 1200, so the result can exceed the request.
TEST_F(SV3PurgeableStorageTest, ClearingAnAmountDeletesFilesLeastRecentlyPlayedFirst) {
    // At urgency 3 the order is 4, 3, 2, 1 (date played 6, 7, 8, 9).
    EXPECT_EQ(SV3PurgeableStorage::clearPurgeableStorageAmount(*library, 900, 3), 1200);
    EXPECT_FALSE(exists(path(4)));
    EXPECT_FALSE(exists(path(3)));
    EXPECT_TRUE(exists(path(2)));
    EXPECT_TRUE(exists(path(5)));
    EXPECT_EQ(SV3Track::newWithPersistentID(4, library)->absoluteFilePath(), "");
    // Tracks 1 and 2 are left, 100 + 200 bytes.
    EXPECT_EQ(SV3PurgeableStorage::purgeableStorageSizeWithUrgency(*library, 3), 300);
    EXPECT_EQ(SV3PurgeableStorage::clearPurgeableStorageAmount(*library, 0, 3), 0);
}

TEST_F(SV3PurgeableStorageTest, APlantedLinkIsRemovedAsALink) {
    const std::string target = dir_.file("precious");
    std::ofstream(target) << "keep me";
    ASSERT_EQ(unlink(path(1).c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), path(1).c_str()), 0);
    EXPECT_EQ(SV3PurgeableStorage::purgeableStorageSizeWithUrgency(*library, 0), 0);
    // A link counts for no bytes, so 0 is returned although the link itself is removed.
    EXPECT_EQ(SV3PurgeableStorage::clearPurgeableStorageAmount(*library, 1, 0), 0);
    EXPECT_FALSE(exists(path(1)));
    std::ifstream in(target);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

class SV3OrphanedTracksTest : public medialibtest::LibraryFixture {};

TEST_F(SV3OrphanedTracksTest, TracksNoSourceHoldsAreDeleted) {
    struct Case {
        int64_t pid;
        const char* setup;
        bool orphan;
        bool cachedOnly;
    };
    // A nonzero sync id, the auto-fill mark, a file location or a pending restore keeps a track
    // through both passes. Being in the library or in a container protects it only from the
    // caches-only pass. A store row alone is not enough: track 6 with sync id 0 and track 9 with
    // just a store_xid are still orphans.
    const Case cases[] = {
        {1, "", true, true},
        {2, "INSERT INTO item_store (item_pid, sync_id) VALUES (2, 5)", false, false},
        {3, "INSERT INTO item_stats (item_pid, chosen_by_auto_fill) VALUES (3, 1)", false, false},
        {4, "UPDATE item SET base_location_id = 300, location = 'x' WHERE item_pid = 4", false,
         false},
        {5, "UPDATE item SET needs_restore = 1 WHERE item_pid = 5", false, false},
        {6, "INSERT INTO item_store (item_pid, sync_id) VALUES (6, 0)", true, true},
        {7, "UPDATE item SET in_my_library = 1 WHERE item_pid = 7", true, false},
        {8, "INSERT INTO container_item (container_pid, item_pid) VALUES (1, 8)", true, false},
        {9, "INSERT INTO item_store (item_pid, store_xid) VALUES (9, 'x')", true, true},
    };
    for (const auto& c : cases) {
        addTrack(c.pid, "T");
        if (*c.setup)
            exec(c.setup);
    }
    // Walks the case table, not the item table, so the ids come out in the same order as the
    // expected list.
    const auto survivors = [&] {
        std::vector<int64_t> ids;
        for (const auto& c : cases)
            if (count("SELECT COUNT(*) FROM item WHERE item_pid = " + std::to_string(c.pid)))
                ids.push_back(c.pid);
        return ids;
    };
    ASSERT_TRUE(SV3OrphanedTracks::removeOrphanedTracksOnlyInCaches(*library, true));
    std::vector<int64_t> expected;
    for (const auto& c : cases)
        if (!c.cachedOnly)
            expected.push_back(c.pid);
    EXPECT_EQ(survivors(), expected);
    ASSERT_TRUE(SV3OrphanedTracks::removeOrphanedTracks(*library));
    expected.clear();
    for (const auto& c : cases)
        if (!c.orphan)
            expected.push_back(c.pid);
    EXPECT_EQ(survivors(), expected);
    // One deletion is recorded per removed track: 1, 6 and 9 in the first pass, 7 and 8 in the
    // second.
    EXPECT_EQ(count("SELECT COUNT(*) FROM entity_revision WHERE deleted = 1"), 5);
}

TEST_F(SV3OrphanedTracksTest, RemovingUbiquitousMetadataOnlyLogs) {
    addTrack(1, "T");
    EXPECT_TRUE(
        SV3Track::updateUbiquitousDatabaseByRemovingUbiquitousMetadataFromTrackWithPersistentID(
            *library, 1));
    // Zero here means that neither adding the track nor the call recorded a revision.
    EXPECT_EQ(library->currentRevision(), 0u);
}

} // namespace
