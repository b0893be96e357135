#include "platform/medialib/SV3ImportSession.h"

#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3Tunestack.h"
#include "tests/platform/medialib/ImportTestItem.h"
#include "tests/platform/medialib/LibraryFixture.h"

#include <functional>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::medialib;
using medialibtest::equal;
using medialibtest::importItem;
using medialibtest::trackList;

namespace {

constexpr SVImportPropertyKey kTitle = 0x2000001;
constexpr SVImportPropertyKey kYear = 0x2000006;
constexpr SVImportPropertyKey kMediaType = 0x1000001;
constexpr SVImportPropertyKey kSecondMediaType = 0x200000C;
constexpr SVImportPropertyKey kSyncID = 0x600000C;
constexpr SVImportPropertyKey kStoreItemID = 0x6000001;
constexpr SVImportPropertyKey kPlaylistName = 0xB000008;
constexpr SVImportPropertyKey kTrackList = 0xD000001;

using Item = std::shared_ptr<medialibtest::ImportTestItem>;
using Step = std::function<bool(SV3ImportSession&)>;

Step addTrack(Item item) {
    return [item](SV3ImportSession& s) { return s.addTrack(item); };
}
Step updateTrack(Item item, bool onlyExisting) {
    return [item, onlyExisting](SV3ImportSession& s) { return s.updateTrack(item, onlyExisting); };
}
Step removeTrack(Item item) {
    return [item](SV3ImportSession& s) { return s.removeTrack(item); };
}
Step addContainer(Item item) {
    return [item](SV3ImportSession& s) { return s.addContainer(item); };
}
Step removeContainer(Item item) {
    return [item](SV3ImportSession& s) { return s.removeContainer(item); };
}

// Tracks 10 and 11 (and a playlist 50) held by several sources, for the cases that start from a
// library with content.
const std::vector<std::string> kTwoTracks = {
    "INSERT INTO item (item_pid, title, year) VALUES (10, 'Ten', 1990), (11, 'Eleven', 1991)",
    "INSERT INTO item_store (item_pid, sync_id, desktop_id, store_item_id, matched_id) VALUES "
    "(10, 7, 70, 700, 7000), (11, 8, 80, 800, 8000)",
};

struct Case {
    const char* name;
    int source;
    bool fullUpdate;
    std::vector<std::string> before;
    std::vector<Step> steps;
    // SQL answering one integer, and the integer.
    std::vector<std::pair<std::string, int64_t>> expect;
};

class SV3ImportSessionTest : public medialibtest::LibraryFolder {
protected:
    std::shared_ptr<SV3Tunestack> freshLibrary(const std::string& name) {
        SV3Tunestack::disableAutomaticDatabaseValidation();
        setDeviceRoot(dir_.file("root"));
        auto library = SV3Tunestack::initWithPath(dir_.file(name + ".db"));
        Error error;
        EXPECT_TRUE(library->coerceValidDatabaseWithError(&error)) << error.description();
        return library;
    }
    static int64_t value(SV3Tunestack& library, const std::string& sql) {
        int64_t v = 0;
        library.databaseConnectionAllowingWrites(
            false, [&](SV3DatabaseConnection& c) { v = medialibtest::scalar(c, sql); });
        return v;
    }
};

TEST_F(SV3ImportSessionTest, ItemsArePlacedAsTheSessionRulesSay) {
    const Case cases[] = {
        {"insert writes every key with a value and makes every row of the track",
         1,
         false,
         {},
         {addTrack(importItem({{kTitle, "One"}, {kYear, 1999}, {kSyncID, 7}}))},
         {{"SELECT COUNT(*) FROM item", 1},
          {"SELECT COUNT(*) FROM item WHERE title = 'One' AND year = 1999", 1},
          {"SELECT sync_id FROM item_store", 7},
          {"SELECT COUNT(*) FROM item_stats", 1},
          {"SELECT COUNT(*) FROM item_extra", 1}}},
        {"two keys on one column: the first with a value is written",
         1,
         false,
         {},
         {addTrack(importItem({{kSecondMediaType, 0x800}, {kSyncID, 7}})),
          addTrack(importItem({{kMediaType, 0x8}, {kSecondMediaType, 0x800}, {kSyncID, 8}}))},
         {{"SELECT media_type FROM item JOIN item_store USING (item_pid) WHERE sync_id = 7", 0x800},
          {"SELECT media_type FROM item JOIN item_store USING (item_pid) WHERE sync_id = 8", 0x8}}},
        {"de-duplication takes the first predicate that finds a track",
         1,
         false,
         kTwoTracks,
         {addTrack(
             importItem({{kTitle, "New"}, {kSyncID, 8}},
                        {equal(SV3TrackPropertySyncID, 9), equal(SV3TrackPropertyStoreItemID, 800),
                         equal(SV3TrackPropertySyncID, 7)}))},
         {{"SELECT COUNT(*) FROM item", 2},
          {"SELECT COUNT(*) FROM item WHERE item_pid = 11 AND title = 'New'", 1},
          {"SELECT COUNT(*) FROM item WHERE item_pid = 10 AND title = 'Ten'", 1}}},
        {"among several matches the ordering terms choose, then the lowest persistent id",
         1,
         false,
         {"INSERT INTO item (item_pid, total_time_ms) VALUES (10, 1990), (11, 1995), (12, 1995)",
          "INSERT INTO item_store (item_pid, sync_id, store_item_id) VALUES (10, 7, 5), "
          "(11, 8, 5), (12, 9, 5)"},
         {[](SV3ImportSession& s) {
             auto item =
                 importItem({{kTitle, "Latest"}}, {equal(SV3TrackPropertyStoreItemID, 5)}, false);
             item->orderingTerms = {{SV3TrackPropertyTotalTime, SV3OrderingDirectionDescending}};
             return s.updateTrack(item, true) && item->getPersistentID() == 11;
         }},
         {{"SELECT COUNT(*) FROM item WHERE title = 'Latest'", 1},
          {"SELECT COUNT(*) FROM item WHERE item_pid = 11 AND title = 'Latest'", 1}}},
        {"an item that matches nothing is inserted under its own free persistent id",
         1,
         false,
         kTwoTracks,
         {[](SV3ImportSession& s) {
             auto item =
                 importItem({{kTitle, "Own"}, {kSyncID, 9}}, {equal(SV3TrackPropertySyncID, 9)});
             item->setPersistentID(42);
             return s.addTrack(item) && item->getPersistentID() == 42;
         }},
         {{"SELECT COUNT(*) FROM item", 3}, {"SELECT COUNT(*) FROM item WHERE item_pid = 42", 1}}},
        {"an incomplete update keeps the other columns",
         1,
         false,
         kTwoTracks,
         {updateTrack(importItem({{kTitle, "New"}}, {equal(SV3TrackPropertySyncID, 7)}, false),
                      false)},
         {{"SELECT COUNT(*) FROM item WHERE item_pid = 10 AND title = 'New' AND year = 1990", 1}}},
        {"a complete item resets what it lacks but no source's identity",
         1,
         false,
         kTwoTracks,
         {updateTrack(importItem({{kTitle, "New"}}, {equal(SV3TrackPropertySyncID, 7)}), false)},
         {{"SELECT COUNT(*) FROM item WHERE item_pid = 10 AND title = 'New' AND year = 0", 1},
          {"SELECT store_item_id FROM item_store WHERE item_pid = 10", 700},
          {"SELECT sync_id FROM item_store WHERE item_pid = 10", 7}}},
        {"an update of a track that lacks one of its rows makes that row",
         1,
         false,
         {"INSERT INTO item (item_pid, title) VALUES (10, 'Ten')"},
         {updateTrack(
             importItem({{kStoreItemID, 701}}, {equal(SV3EntityPropertyPersistentID, 10)}, false),
             true)},
         {{"SELECT store_item_id FROM item_store WHERE item_pid = 10", 701},
          {"SELECT sync_id FROM item_store WHERE item_pid = 10", 10},
          {"SELECT COUNT(*) FROM item WHERE item_pid = 10 AND title = 'Ten'", 1}}},
        {"an update that may only update skips an unmatched item",
         1,
         false,
         kTwoTracks,
         {updateTrack(importItem({{kTitle, "Nowhere"}}, {equal(SV3TrackPropertySyncID, 99)}), true),
          addTrack([] {
              auto item = importItem({{kTitle, "Invalid"}});
              item->valid = false;
              return item;
          }())},
         {{"SELECT COUNT(*) FROM item", 2}}},
        {"an item that needs only its store row leaves the others alone",
         1,
         false,
         kTwoTracks,
         {updateTrack(
             [] {
                 auto item = importItem({{kTitle, "Ignored"}, {kStoreItemID, 701}},
                                        {equal(SV3TrackPropertySyncID, 7)});
                 item->storeOnly = true;
                 return item;
             }(),
             true)},
         {{"SELECT COUNT(*) FROM item WHERE item_pid = 10 AND title = 'Ten' AND year = 1990", 1},
          {"SELECT store_item_id FROM item_store WHERE item_pid = 10", 701}}},
        {"a new track that may go into the purchased playlist is appended to it",
         1,
         false,
         {kTwoTracks[0], kTwoTracks[1],
          "INSERT INTO container (container_pid, distinguished_kind) VALUES (60, 1)",
          "INSERT INTO container_item (container_pid, item_pid, position) VALUES (60, 10, 0)"},
         {addTrack([] {
              auto item = importItem({{kTitle, "Bought"}, {kSyncID, 9}});
              item->purchasedPlaylist = true;
              return item;
          }()),
          addTrack([] {
              auto item =
                  importItem({{kTitle, "Again"}, {kSyncID, 8}}, {equal(SV3TrackPropertySyncID, 8)});
              item->purchasedPlaylist = true;
              return item;
          }())},
         {{"SELECT COUNT(*) FROM container_item WHERE container_pid = 60", 2},
          {"SELECT COUNT(*) FROM container_item JOIN item_store USING (item_pid) WHERE "
           "container_pid = 60 AND sync_id = 9 AND position = 1",
           1}}},
        {"an entity is always held by the session's source",
         3,
         false,
         {},
         {addTrack([] {
              auto item = importItem({{kTitle, "From the desktop"}});
              item->sourceIdentifiers[3] = 321;
              return item;
          }()),
          addTrack(importItem({{kTitle, "No identifier"}}))},
         {{"SELECT COUNT(*) FROM item_store WHERE desktop_id = 321", 1},
          {"SELECT COUNT(*) FROM item_store WHERE desktop_id = item_pid", 1}}},
        {"removal by one source keeps a track another source holds",
         1,
         false,
         kTwoTracks,
         {removeTrack(importItem({}, {equal(SV3TrackPropertySyncID, 7)}))},
         {{"SELECT COUNT(*) FROM item", 2},
          {"SELECT sync_id FROM item_store WHERE item_pid = 10", 0},
          {"SELECT store_item_id FROM item_store WHERE item_pid = 10", 700}}},
        {"removal by the last source deletes the track and records it",
         1,
         false,
         {"INSERT INTO item (item_pid) VALUES (12)",
          "INSERT INTO item_store (item_pid, sync_id) VALUES (12, 9)",
          "INSERT INTO container_item (container_pid, item_pid) VALUES (50, 12)"},
         {removeTrack(importItem({}, {equal(SV3TrackPropertySyncID, 9)})),
          removeTrack(importItem({}, {equal(SV3TrackPropertySyncID, 12345)}))},
         {{"SELECT COUNT(*) FROM item", 0},
          {"SELECT COUNT(*) FROM item_store", 0},
          {"SELECT COUNT(*) FROM container_item", 0},
          {"SELECT COUNT(*) FROM entity_revision WHERE entity_pid = 12 AND deleted = 1", 1}}},
        {"a desktop removal clears the sync id its items write beside the desktop id",
         3,
         false,
         {"INSERT INTO item (item_pid) VALUES (12), (13)",
          "INSERT INTO item_store (item_pid, sync_id, desktop_id, store_item_id) VALUES "
          "(12, 9, 90, 0), (13, 8, 80, 800)",
          "INSERT INTO container (container_pid, sync_id, desktop_id) VALUES (50, 5, 50)"},
         {removeTrack(importItem({}, {equal(SV3TrackPropertySyncID, 9)})),
          removeTrack(importItem({}, {equal(SV3TrackPropertySyncID, 8)})),
          removeContainer(importItem({}, {equal(SV3ContainerPropertySyncId, 5)}))},
         {{"SELECT COUNT(*) FROM item WHERE item_pid = 12", 0},
          {"SELECT sync_id + desktop_id FROM item_store WHERE item_pid = 13", 0},
          {"SELECT store_item_id FROM item_store WHERE item_pid = 13", 800},
          {"SELECT COUNT(*) FROM container", 0}}},
        {"a full update drops the source from what the session did not touch",
         1,
         true,
         {kTwoTracks[0], kTwoTracks[1], "INSERT INTO item (item_pid) VALUES (12)",
          "INSERT INTO item_store (item_pid, sync_id) VALUES (12, 9)",
          "INSERT INTO container (container_pid, sync_id) VALUES (50, 5), (51, 6)"},
         {addTrack(
              importItem({{kTitle, "Kept"}, {kSyncID, 7}}, {equal(SV3TrackPropertySyncID, 7)})),
          addContainer(importItem({{kPlaylistName, "Kept"}, {0xB000002, 5}},
                                  {equal(SV3ContainerPropertySyncId, 5)}))},
         {{"SELECT sync_id FROM item_store WHERE item_pid = 10", 7},
          {"SELECT sync_id FROM item_store WHERE item_pid = 11", 0},
          {"SELECT store_item_id FROM item_store WHERE item_pid = 11", 800},
          {"SELECT COUNT(*) FROM item WHERE item_pid = 12", 0},
          {"SELECT COUNT(*) FROM container WHERE container_pid = 50", 1},
          {"SELECT COUNT(*) FROM container WHERE container_pid = 51", 0}}},
        {"a playlist removal deletes the playlist its last source held",
         1,
         false,
         {"INSERT INTO container (container_pid, sync_id, store_id) VALUES (50, 5, 0), (51, 6, 3)"},
         {removeContainer(importItem({}, {equal(SV3ContainerPropertySyncId, 5)})),
          removeContainer(importItem({}, {equal(SV3ContainerPropertySyncId, 6)}))},
         {{"SELECT COUNT(*) FROM container", 1},
          {"SELECT sync_id FROM container WHERE container_pid = 51", 0}}},
        {"the session's changes get one revision each at finish",
         1,
         false,
         {},
         {addTrack(importItem({{kTitle, "One"}, {kSyncID, 7}}, {equal(SV3TrackPropertySyncID, 7)})),
          updateTrack(importItem({{kYear, 2001}}, {equal(SV3TrackPropertySyncID, 7)}, false),
                      false),
          updateTrack(importItem({{kYear, 2002}}, {equal(SV3TrackPropertySyncID, 7)}, false),
                      false)},
         {{"SELECT COUNT(*) FROM entity_revision WHERE entity_type = 0", 1},
          {"SELECT COUNT(*) FROM item WHERE year = 2002", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto library = freshLibrary(c.name);
        library->databaseConnectionAllowingWrites(true, [&](SV3DatabaseConnection& conn) {
            for (const auto& sql : c.before)
                ASSERT_TRUE(conn.executeUpdate(sql)) << sql;
        });
        bool finished =
            library->performDatabaseTransactionWithBlock([&](SV3DatabaseConnection& conn) {
                SV3ImportSession session(library, conn, c.source);
                EXPECT_TRUE(session.begin(uint32_t(c.steps.size()), c.fullUpdate));
                for (size_t i = 0; i < c.steps.size(); ++i)
                    EXPECT_TRUE(c.steps[i](session)) << "step " << i;
                return session.finish();
            });
        EXPECT_TRUE(finished);
        for (const auto& [sql, expected] : c.expect)
            EXPECT_EQ(value(*library, sql), expected) << sql;
    }
}

// A playlist's track list names tracks by the session source's identity.
TEST_F(SV3ImportSessionTest, TheTrackListResolvesIdsByTheSourcesIdentity) {
    const struct {
        const char* name;
        int source;
        std::vector<int64_t> ids;
    } cases[] = {
        {"proto-sync: sync ids", 1, {8, 7, 999}},
        {"desktop: desktop pids", 3, {80, 70, 999}},
        {"matched QTAP: payload ids", 2, {8000, 7000, 999}},
        {"store: store item ids", 5, {800, 700, 999}},
        {"an id no source names is a persistent id", 1, {11, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto library = freshLibrary(c.name);
        library->databaseConnectionAllowingWrites(true, [&](SV3DatabaseConnection& conn) {
            for (const auto& sql : kTwoTracks)
                ASSERT_TRUE(conn.executeUpdate(sql));
        });
        int64_t playlist = 0;
        ASSERT_TRUE(library->performDatabaseTransactionWithBlock([&](SV3DatabaseConnection& conn) {
            SV3ImportSession session(library, conn, c.source);
            auto item = importItem({{kPlaylistName, "List"}, {kTrackList, trackList(c.ids)}});
            bool ok = session.begin(1, false) && session.addContainer(item);
            playlist = item->getPersistentID();
            return ok && session.finish();
        }));
        const std::string members =
            "SELECT COUNT(*) FROM container_item WHERE container_pid = " + std::to_string(playlist);
        EXPECT_EQ(value(*library, members), 2);
        EXPECT_EQ(value(*library, members + " AND item_pid = 11 AND position = 0"), 1);
        EXPECT_EQ(value(*library, members + " AND item_pid = 10 AND position = 1"), 1);
    }
}

TEST_F(SV3ImportSessionTest, ASessionDroppedWithoutFinishLeavesNoneOfItsRows) {
    auto library = freshLibrary("dropped");
    ASSERT_TRUE(library->performDatabaseTransactionWithBlock([&](SV3DatabaseConnection& conn) {
        EXPECT_TRUE(conn.executeUpdate("INSERT INTO item (item_pid, title) VALUES (1, 'Caller')"));
        {
            SV3ImportSession session(library, conn, 1);
            EXPECT_TRUE(session.begin(2, true));
            EXPECT_TRUE(session.addTrack(importItem({{kTitle, "Session"}, {kSyncID, 7}})));
        }
        EXPECT_TRUE(conn.isInTransaction()) << "the caller's transaction goes on";
        return true;
    }));
    EXPECT_EQ(value(*library, "SELECT COUNT(*) FROM item"), 1);
    EXPECT_EQ(value(*library, "SELECT COUNT(*) FROM item WHERE title = 'Caller'"), 1);
    EXPECT_EQ(value(*library, "SELECT COUNT(*) FROM item_store"), 0);
    EXPECT_EQ(value(*library, "SELECT COUNT(*) FROM entity_revision WHERE entity_type = 0"), 0);
}

TEST_F(SV3ImportSessionTest, CallsOutsideBeginAndFinishAreRefused) {
    auto library = freshLibrary("refused");
    library->databaseConnectionAllowingWrites(true, [&](SV3DatabaseConnection& conn) {
        SV3ImportSession session(library, conn, 1);
        auto item = importItem({{kTitle, "Early"}});
        EXPECT_FALSE(session.addTrack(item));
        EXPECT_FALSE(session.finish());
        ASSERT_TRUE(session.begin(1, false));
        EXPECT_FALSE(session.begin(1, false));
        EXPECT_TRUE(session.finish());
        EXPECT_FALSE(session.addTrack(item));
        EXPECT_FALSE(conn.isInTransaction()) << "its own root transaction was committed";
        EXPECT_EQ(session.getSourceType(), 1);
        EXPECT_EQ(&session.getDatabaseConnection(), &conn);
    });
    EXPECT_EQ(value(*library, "SELECT COUNT(*) FROM item"), 0);
}

} // namespace
