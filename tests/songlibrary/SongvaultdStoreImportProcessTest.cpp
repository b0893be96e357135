// The store import through the daemon: store tracks and playlists from the request's data,
// which source holds them, the pending-match marks, the failures and the return data.
#include "platform/medialib/SV3StoreItemData.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;
using platform::Value;
using Items = std::vector<platform::medialib::SV3StoreItemProperties>;

// Keys of the store item properties the tests build; each item is a map from such a key to a
// Value.
constexpr uint32_t kTitle = 0x2000001;
constexpr uint32_t kStoreItemID = 0x6000001;
constexpr uint32_t kFeedURL = 0x600001B;
constexpr uint32_t kPlaylistName = 0xB000008;
constexpr uint32_t kHidden = 0xB000013;
constexpr uint32_t kArtworkCacheID = 0xA000017;
constexpr uint32_t kTrackList = 0xD000001;

// An ordinary valid track. The store id is what makes it valid: an item with a title alone is
// refused, as OnlyInvalidTracksFailAndNoTracksSucceed shows.
platform::medialib::SV3StoreItemProperties track(long long storeID, const char* title) {
    return {{kStoreItemID, Value(storeID)}, {kTitle, Value(title)}};
}

// Copies the ids as they lie in memory, eight bytes each in host byte order, with no count and no
// separator. The list {303, 301, 302} becomes 24 bytes whose order is the playlist's track order.
platform::Data packed(const std::vector<int64_t>& ids) {
    platform::Data data(ids.size() * sizeof(int64_t));
    std::memcpy(data.data(), ids.data(), data.size());
    return data;
}

class SongvaultdStoreImportProcessTest : public SongvaultdProcessFixture {
protected:
    // Writes the encoded items to a scratch file and returns its path for use as an import
    // argument. Opening with "wb" empties an earlier file of that name, so repeated imports in one
    // test can reuse the two names.
    std::string file(const std::string& name, const Items& items) {
        const std::string path = device.scratch(name);
        auto bytes = platform::medialib::SV3StoreItemData::dataWithItems(items);
        EXPECT_TRUE(bytes.ok());
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes->data(), 1, bytes->size(), out);
        std::fclose(out);
        return path;
    }
    // songvaultctl's answer to one source-6 import.
    std::string import(const Items& tracks, const Items& playlists, Lines flags = {}) {
        // Both data arguments are passed even for an empty list, so "no tracks" reaches the import
        // as a file of zero items and not as an absent argument.
        Lines args = {"import", "6", kLibrary, "track-data=" + file("tracks.plist", tracks),
                      "playlist-data=" + file("playlists.plist", playlists)};
        args.insert(args.end(), flags.begin(), flags.end());
        const Lines lines = steps(kAllowed, args);
        // Lines printed before the outcome are dropped. An empty result gives an empty string,
        // because back() on an empty vector is undefined; the caller's comparison then fails
        // normally.
        return lines.empty() ? "" : lines.back();
    }
    Lines rows(const std::string& sql) { return column(kLibrary, sql); }
    bool logged(const std::string& text) const {
        return daemonLog().find(text) != std::string::npos;
    }
};

TEST_F(SongvaultdStoreImportProcessTest, OwnedContentPicksTheSourceAndPendingMatchMarksTracks) {
    // With "owned" alone the subscription id stays 0. Adding "pending-match" sets it again and is
    // also the one case that puts 1 into cloud_in_my_library. The expected values are strings
    // because rows() returns column text.
    struct Case {
        Lines flags;
        const char* subscriptionIdSet; // held by the subscription source (6)
        const char* cloudInMyLibrary;
    };
    const Case cases[] = {
        {{"owned", "pending-match"}, "1", "1"},
        {{"owned"}, "0", "0"},
        {{}, "1", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        // The first import makes the tables.
        exec(kLibrary, "DELETE FROM item; DELETE FROM item_store;");
        // The items were deleted just above, so store ids 101 and 102 are new in each round and
        // both appear among the added ids.
        const std::string answer = import({track(101, "One"), track(102, "Two")}, {}, c.flags);
        // "One" sorts before "Two", so ordering by title gives the order of the data: ids[0]
        // belongs to 101 and ids[1] to 102.
        const Lines ids = rows("SELECT ROWID FROM item ORDER BY title");
        ASSERT_EQ(ids.size(), 2u) << answer << daemonLog();
        // The return data: the added ids in the order of the data.
        EXPECT_EQ(answer, "import I1 ok archive [" + ids[0] + "," + ids[1] + "]");
        // DISTINCT folds both tracks into one value. If the two rows differed, two lines would
        // come back and the comparison would fail.
        EXPECT_EQ(rows("SELECT DISTINCT subscription_store_item_id != 0 FROM item_store"),
                  Lines{c.subscriptionIdSet});
        EXPECT_EQ(rows("SELECT DISTINCT cloud_in_my_library FROM item_store"),
                  Lines{c.cloudInMyLibrary});
    }
}

TEST_F(SongvaultdStoreImportProcessTest, OnlyInvalidTracksFailAndNoTracksSucceed) {
    // A feed URL alone makes a track; nothing of the four does not.
    EXPECT_EQ(import({{{kFeedURL, Value("http://feed")}, {kTitle, Value("Feed")}},
                      {{kTitle, Value("Nothing")}}},
                     {})
                  .rfind("import I1 ok", 0),
              0u)
        << daemonLog();
    // One valid track is enough for the import to succeed; its invalid neighbour is left out
    // without failing the request.
    EXPECT_EQ(rows("SELECT title FROM item"), Lines{"Feed"});

    // Here the only track is invalid, so the whole import fails, and the library still holds just
    // the track from the step before.
    EXPECT_EQ(import({{{kTitle, Value("Nothing")}}}, {}).rfind("import I1 error", 0), 0u);
    EXPECT_TRUE(logged("[SVDStoreImportOperation] failed to import tracks"));
    EXPECT_EQ(rows("SELECT title FROM item"), Lines{"Feed"});

    // Compared whole and not by prefix: with nothing added, no return data follows the "ok".
    EXPECT_EQ(import({}, {}), "import I1 ok");
    EXPECT_TRUE(logged("no tracks in store payload. skipping track import."));
}

TEST_F(SongvaultdStoreImportProcessTest, PlaylistsTakeTheirTracksAndArtworkOnlyWithAToken) {
    // The playlist's track list names these store ids, so the tracks it needs come in the same
    // request.
    const Items tracks = {track(301, "A"), track(302, "B"), track(303, "C")};
    const Items playlists = {
        // Valid as a store item is: with a store id.
        {{kPlaylistName, Value("Tokened")},
         {kStoreItemID, Value(900)},
         {kArtworkCacheID, Value("art-1")},
         {kTrackList, Value(packed({303, 301, 302}))}},
        {{kPlaylistName, Value("Plain")},
         {kStoreItemID, Value(901)},
         {kHidden, Value(0)},
         {kArtworkCacheID, Value("")}},
    };
    ASSERT_EQ(import(tracks, playlists, {"owned"}).rfind("import I1 ok", 0), 0u) << daemonLog();
    // The list 303, 301, 302 must come back as C, A, B. Sorting by position tells the playlist's
    // own order from the order A, B, C in which the tracks were sent.
    EXPECT_EQ(rows("SELECT i.title FROM container_item ci JOIN container c ON c.container_pid = "
                   "ci.container_pid JOIN item i ON i.item_pid = ci.item_pid WHERE c.name = "
                   "'Tokened' ORDER BY ci.position"),
              (Lines{"C", "A", "B"}));
    // Not library-owned: hidden, whatever the data says.
    EXPECT_EQ(rows("SELECT is_hidden FROM container WHERE name = 'Plain'"), Lines{"1"});
    // The join through entity_pid would list a second name if the other playlist had been given a
    // token row as well.
    EXPECT_EQ(rows("SELECT c.name FROM artwork_token t JOIN container c ON c.container_pid = "
                   "t.entity_pid WHERE t.entity_type = 1"),
              Lines{"Tokened"});
    EXPECT_TRUE(logged("no playlist artwork provided in playlist data."));
}

} // namespace
} // namespace svdtest
