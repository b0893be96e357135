// Track removal (database operation type 4) through the running daemon, on rows made with
// SQLite.
#include "platform/medialib/SV3Tunestack.h"
#include "platform/notify/PostWaiter.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <csignal>
#include <fstream>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;

class SongvaultdRemoveTracksProcessTest : public SongvaultdProcessFixture {
protected:
    void SetUp() override {
        SongvaultdProcessFixture::SetUp();
        ASSERT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
    }
    // Tracks first…last with the item columns given and their item_store and item_stats rows.
    void addTracks(int first, int last, const std::string& itemColumns = "",
                   const std::string& itemValues = "", const std::string& storeColumns = "",
                   const std::string& storeValues = "") {
        const std::string range = "WITH RECURSIVE n(v) AS (SELECT " + std::to_string(first) +
                                  " UNION ALL SELECT v + 1 FROM n WHERE v < " +
                                  std::to_string(last) + ") ";
        ASSERT_EQ(exec(kLibrary, range + "INSERT INTO item (item_pid" + itemColumns + ") SELECT v" +
                                     itemValues + " FROM n;" + range +
                                     "INSERT INTO item_store (item_pid" + storeColumns +
                                     ") SELECT v" + storeValues + " FROM n;" + range +
                                     "INSERT INTO item_stats (item_pid, chosen_by_auto_fill) "
                                     "SELECT v, 1 FROM n;"),
                  "");
    }
    Lines remove(const Lines& words) {
        Lines args = {"operation", "4", kLibrary};
        args.insert(args.end(), words.begin(), words.end());
        return steps(kAllowed, args);
    }
    std::string count(const std::string& sql) { return column(kLibrary, sql).at(0); }
    size_t logged(const std::string& text) {
        const std::string log = daemonLog();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    static constexpr const char* kSource = "attr:SVDatabaseOperationAttributeTrackSourceKey=";
};

TEST_F(SongvaultdRemoveTracksProcessTest, WithoutASourceNothingIsTouched) {
    addTracks(1, 3, "", "", ", sync_id", ", 9");
    EXPECT_EQ(remove({}), Lines{"operation error 500 SVDRemoveTracksOperation requires a track "
                                "source attribute"});
    EXPECT_EQ(count("SELECT count(*) FROM item_store WHERE sync_id = 9"), "3");
}

// Synced tracks lose their sync identity and, left without any source, go in batches.
TEST_F(SongvaultdRemoveTracksProcessTest, ALibraryWideRemovalDeletesOrphansInBatches) {
    addTracks(1, 1234, "", "", ", sync_id", ", v");
    // Still reachable remotely, or restoring: they stay.
    addTracks(2000, 2000, ", remote_location_id", ", 5", ", sync_id", ", v");
    addTracks(2001, 2001, ", needs_restore", ", 1", ", sync_id", ", v");
    // An empty list of tracks is the whole library.
    EXPECT_EQ(remove({std::string(kSource) + "1", "ids="}), Lines{"operation ok"});
    EXPECT_EQ(column(kLibrary, "SELECT item_pid FROM item ORDER BY item_pid"),
              (Lines{"2000", "2001"}));
    EXPECT_EQ(count("SELECT count(*) FROM item_store"), "2");
    EXPECT_EQ(count("SELECT count(*) FROM item_store WHERE sync_id != 0"), "0");
    EXPECT_EQ(logged("deleting batch of 500 tracks"), 2u);
    EXPECT_EQ(logged("deleting batch of 234 tracks"), 1u);
    EXPECT_EQ(count("PRAGMA integrity_check"), "ok");
}

// One batch fails (a trigger refuses one of its deletes): the whole run is rolled back,
// though later steps succeed.
TEST_F(SongvaultdRemoveTracksProcessTest, AFailingBatchFailsTheRun) {
    addTracks(1, 1234, "", "", ", sync_id", ", v");
    ASSERT_EQ(exec(kLibrary, "CREATE TRIGGER refuse BEFORE DELETE ON item WHEN old.item_pid = "
                             "700 BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              "");
    EXPECT_EQ(remove({std::string(kSource) + "1"}),
              Lines{"operation error local the daemon answered failure without an error"});
    EXPECT_EQ(count("SELECT count(*) FROM item"), "1234");
    EXPECT_EQ(count("SELECT count(*) FROM item_store WHERE sync_id != 0"), "1234");
}

TEST_F(SongvaultdRemoveTracksProcessTest, WhatALibraryWideRemovalKeeps) {
    // Cloud tracks: with a file of their own (base location 300) they stay, without one they
    // go.
    addTracks(1, 2, ", base_location_id", ", 300 * (v = 1)", ", cloud_id", ", 7");
    // Auto-filled tracks of another source: source 3 resets every track's flag.
    addTracks(10, 11, ", base_location_id", ", 300", ", store_item_id", ", 5");
    EXPECT_EQ(remove({std::string(kSource) + "2"}), Lines{"operation ok"});
    EXPECT_EQ(column(kLibrary, "SELECT item_pid FROM item ORDER BY item_pid"),
              (Lines{"1", "10", "11"}));
    EXPECT_EQ(count("SELECT cloud_id FROM item_store WHERE item_pid = 1"), "0");
    EXPECT_EQ(remove({std::string(kSource) + "3"}), Lines{"operation ok"});
    EXPECT_EQ(count("SELECT count(*) FROM item_stats WHERE chosen_by_auto_fill != 0"), "0");
}

TEST_F(SongvaultdRemoveTracksProcessTest, PerTrackDecisions) {
    // 1: synced, goes. 2: restoring with a store id, untouched. 3: a local file kept by a
    // source that keeps them. 4: no file, goes.
    addTracks(1, 1, "", "", ", sync_id", ", 1");
    addTracks(2, 2, ", needs_restore", ", 1", ", store_item_id, cloud_id", ", 22, 7");
    addTracks(3, 4, ", base_location_id, location", ", 300 * (v = 3), 'f' || v", ", cloud_id",
              ", 7");
    EXPECT_EQ(remove({std::string(kSource) + "1", "ids=1"}), Lines{"operation ok"});
    EXPECT_EQ(remove({std::string(kSource) + "2", "ids=2,3,4"}), Lines{"operation ok"});
    EXPECT_EQ(column(kLibrary, "SELECT item_pid FROM item ORDER BY item_pid"), (Lines{"2", "3"}));
    EXPECT_EQ(column(kLibrary, "SELECT item_pid || ':' || cloud_id FROM item_store ORDER BY "
                               "item_pid"),
              (Lines{"2:7", "3:0"}));
}

// Removing the cloud source deletes the files of its protected downloads (protection type 2)
// and forgets them; a download of another protection keeps its file and so its track.
TEST_F(SongvaultdRemoveTracksProcessTest, RemovingTheCloudSourceUnlinksProtectedDownloads) {
    addTracks(1, 2, ", base_location_id, location", ", 300, 'f' || v || '.m4a'",
              ", cloud_id, store_protection_type", ", 7, 3 - v");
    const std::string music = host("/private/var/mobile/Media/Songvault/Music/");
    std::filesystem::create_directories(music);
    for (const char* name : {"f1.m4a", "f2.m4a"})
        std::ofstream(music + name) << "media";
    EXPECT_EQ(remove({std::string(kSource) + "2"}), Lines{"operation ok"});
    EXPECT_FALSE(std::filesystem::exists(music + "f1.m4a"));
    EXPECT_TRUE(std::filesystem::exists(music + "f2.m4a"));
    EXPECT_EQ(column(kLibrary, "SELECT item_pid || ':' || base_location_id || ':' || location FROM "
                               "item ORDER BY item_pid"),
              (Lines{"2:300:f2.m4a"}));
    EXPECT_EQ(logged("Found 1 tracks to unlink with asset protection type = 2"), 1u);
}

// A library-wide removal tells listeners once it is committed, also when it ran in its
// client's transaction, and never when it was rolled back; a removal of given tracks tells
// them as it goes.
TEST_F(SongvaultdRemoveTracksProcessTest, ListenersHearOfRemovals) {
    struct Case {
        const char* name;
        bool refused;          // a trigger fails the run
        const char* clientEnd; // run in the client's transaction, ended so; or its own
        const char* ids;
        bool heard;
    };
    const Case cases[] = {
        {"library-wide", false, nullptr, nullptr, true},
        {"library-wide, failed", true, nullptr, nullptr, false},
        {"library-wide, the client commits", false, "commit", nullptr, true},
        {"library-wide, the client rolls back", false, "rollback", nullptr, false},
        {"given tracks, failed", true, nullptr, "ids=1,2,3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(exec(kLibrary, "DROP TRIGGER IF EXISTS refuse; DELETE FROM item; DELETE FROM "
                                 "item_store; DELETE FROM item_stats;"),
                  "");
        addTracks(1, 3, "", "", ", sync_id", ", v");
        if (c.refused) {
            ASSERT_EQ(exec(kLibrary, "CREATE TRIGGER refuse BEFORE DELETE ON item BEGIN SELECT "
                                     "RAISE(ABORT, 'refused'); END"),
                      "");
        }
        platform::notify::PostWaiter added(
            platform::medialib::SVLibraryEntitiesAddedOrRemovedNotification);
        ASSERT_EQ(added.status(), 0u);
        Lines words = {"operation", "4", kLibrary, std::string(kSource) + "1"};
        if (c.ids)
            words.push_back(c.ids);
        if (c.clientEnd) {
            words.insert(words.begin(), {"begin", kLibrary, "0"});
            words.insert(words.end(), {"in=T1", "end", "T1", c.clientEnd});
        }
        const Lines lines = steps(kAllowed, words);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "operation ok"), c.refused ? 0 : 1);
        // A removal of one track follows, which posts as it goes: once its post is in, every
        // earlier one is too.
        ASSERT_EQ(exec(kLibrary, "DROP TRIGGER IF EXISTS refuse"), "");
        addTracks(100, 100, "", "", ", sync_id", ", 1");
        EXPECT_EQ(remove({std::string(kSource) + "1", "ids=100"}), Lines{"operation ok"});
        for (int n = c.heard ? 2 : 1; n > 0; --n) {
            platform::Dictionary info;
            ASSERT_TRUE(added.wait(std::chrono::seconds(30), &info));
            EXPECT_EQ(platform::getOr<std::string>(info, "SVDatabasePath", ""), host(kLibrary));
        }
        EXPECT_FALSE(added.wait(std::chrono::seconds(0))) << "a post too many";
    }
}

// Killed once the first batch is logged: the file has all of the removal or none of it.
TEST_F(SongvaultdRemoveTracksProcessTest, AKillBetweenBatchesLeavesAllOrNothing) {
    addTracks(1, 5000, "", "", ", sync_id", ", v");
    auto launch =
        device.launch({program(kAllowed), "operation", "4", kLibrary, std::string(kSource) + "1"});
    launch.stdoutPath = device.scratch("remover.out");
    auto remover = testsupport::Process::start(launch);
    ASSERT_TRUE(remover.ok()) << remover.error().description();
    ASSERT_TRUE(testsupport::waitUntil([&] { return logged("deleting batch of 500") > 0; },
                                       std::chrono::seconds(30)));
    const pid_t daemon = device.servicePid(songvaultd::kSVDServiceLabel);
    ASSERT_GT(daemon, 0);
    ASSERT_EQ(::kill(daemon, SIGKILL), 0);
    (*remover)->wait(std::chrono::seconds(30));

    EXPECT_EQ(count("PRAGMA integrity_check"), "ok");
    const std::string tracks = count("SELECT count(*) FROM item");
    EXPECT_TRUE(tracks == "5000" || tracks == "0") << tracks;
    EXPECT_EQ(count("SELECT count(*) FROM item_store WHERE sync_id != 0"), tracks);
    EXPECT_EQ(count("SELECT count(*) FROM item_store"), tracks);
    // The next request starts it again and finishes the removal.
    EXPECT_EQ(remove({std::string(kSource) + "1"}), Lines{"operation ok"});
    EXPECT_EQ(count("SELECT count(*) FROM item"), "0");
}

} // namespace
} // namespace svdtest
