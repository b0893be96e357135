/*
 * Tests how a library database is created, upgraded and kept in step with the device. Each test
 * opens a library under a temporary device root with automatic validation off, so the file stays
 * as the test leaves it until coerceValidDatabaseWithError is called. That call brings the schema,
 * the sort map and the playlist names up to date, and the two requires calls tell beforehand
 * whether there is work to do. The remaining tests cover stored properties, resource paths and the
 * notifications that carry the database path.
 */
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3Schema.h"
#include "platform/medialib/SV3SortMap.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/Preferences.h"
#include "tests/platform/medialib/MedialibTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>

using namespace platform;
using namespace platform::medialib;
using medialibtest::scalar;

namespace {

class SV3TunestackSchemaTest : public medialibtest::LibraryFolder {
protected:
    // Validation is switched off and the device root set before the library is opened. Otherwise
    // opening could already bring the file up to date, and the tests that need an empty, old or
    // too new file would have nothing to look at.
    void SetUp() override {
        SV3Tunestack::disableAutomaticDatabaseValidation();
        setDeviceRoot(dir_.file("root"));
        library = SV3Tunestack::initWithPath(libraryPath());
    }
    // A failed ASSERT here returns only from this helper; the test is marked as failed but its
    // next line still runs.
    void coerce() {
        Error error;
        ASSERT_TRUE(library->coerceValidDatabaseWithError(&error)) << error.description();
    }
    // The block runs before this returns, so callers can read what it captured by reference right
    // afterwards. An ASSERT inside a block leaves just the block.
    template <class Block> void withWriter(Block block) {
        library->databaseConnectionAllowingWrites(true, block);
    }
    // Stores the language as a list of one and synchronizes at once, so that the next read by the
    // library sees it.
    void setLanguage(const char* language) {
        prefs::setAppValue("VelbinLanguages", Value(Array{Value(language)}), ".GlobalPreferences");
        prefs::appSynchronize(".GlobalPreferences");
    }
    std::shared_ptr<SV3Tunestack> library;
};

TEST_F(SV3TunestackSchemaTest, AFreshPathIsMadeAtVersionOneWithEveryTableAndIndex) {
    coerce();
    withWriter([&](SV3DatabaseConnection& c) {
        // SQLite keeps user_version in the file header, and the schema version is stored there.
        EXPECT_EQ(scalar(c, "PRAGMA user_version"), 1);
        for (const char* table : {"item",
                                  "item_store",
                                  "item_stats",
                                  "item_extra",
                                  "album",
                                  "artist",
                                  "composer",
                                  "genre",
                                  "container",
                                  "container_item",
                                  "artwork",
                                  "artwork_token",
                                  "best_artwork_token",
                                  "entity_revision",
                                  "savant_metadata",
                                  "savant_similarities",
                                  "savant_config",
                                  "db_info",
                                  "db_properties",
                                  "sort_map",
                                  "account"})
            EXPECT_EQ(scalar(c, std::string("SELECT COUNT(*) FROM sqlite_master WHERE type = "
                                            "'table' AND name = '") +
                                    table + "'"),
                      1)
                << table;
        // SQLite makes indexes of its own for some UNIQUE and PRIMARY KEY constraints and names
        // them sqlite_ something. They are left out, so the count covers just the indexes that
        // indexSchemaSQL creates.
        EXPECT_EQ(size_t(scalar(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                   "name NOT LIKE 'sqlite_%'")),
                  SV3Tunestack::indexSchemaSQL().size());
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM db_info"), 1);
        EXPECT_FALSE(library->requiresSchemaOnlyUpdatesOnConnection(c));
        EXPECT_FALSE(library->requiresNonSchemaUpdatesOnConnection(c));
    });
    EXPECT_FALSE(library->libraryUID().empty());
    // The UID is the telltale: a coerce that made the library again would give it another one.
    const std::string uid = library->libraryUID();
    coerce();
    EXPECT_EQ(library->libraryUID(), uid) << "a second coerce changes nothing";
}

TEST_F(SV3TunestackSchemaTest, ANewerSchemaFailsWithCodeThreeAndIsLeftAlone) {
    // Version 2 is above the 1 this code writes, as if a newer release had made the file.
    withWriter(
        [](SV3DatabaseConnection& c) { ASSERT_TRUE(c.executeUpdate("PRAGMA user_version = 2")); });
    Error error;
    EXPECT_FALSE(library->coerceValidDatabaseWithError(&error));
    EXPECT_EQ(error.domain(), "SV3DatabaseErrorDomain");
    EXPECT_EQ(error.code(), 3);
    // A refusal must come before the first write. The version is still 2, and no table has been
    // added to the empty file.
    withWriter([](SV3DatabaseConnection& c) {
        EXPECT_EQ(scalar(c, "PRAGMA user_version"), 2);
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM sqlite_master"), 0);
    });
}

TEST_F(SV3TunestackSchemaTest, AVersionZeroFileNeedsBothKindsOfUpdate) {
    // A new SQLite file has user_version 0, so creating one table is enough to make a file that
    // holds data but predates the schema.
    withWriter([&](SV3DatabaseConnection& c) {
        ASSERT_TRUE(c.executeUpdate("CREATE TABLE item (item_pid INTEGER PRIMARY KEY, title TEXT "
                                    "NOT NULL DEFAULT '')"));
        EXPECT_TRUE(library->requiresSchemaOnlyUpdatesOnConnection(c));
        EXPECT_TRUE(library->requiresNonSchemaUpdatesOnConnection(c));
    });
}

TEST_F(SV3TunestackSchemaTest, EveryFixedStatementOfTheDaemonPreparesAgainstTheSchema) {
    coerce();
    // The daemon's fixed texts, with their %@ filled as the daemon fills them.
    const char* statements[] = {
        "SELECT 1 FROM item_store WHERE sync_id = ? LIMIT 1;",
        "UPDATE container SET name = ? WHERE container_pid = ?;",
        "UPDATE artwork SET interest_data = ? WHERE artwork_token = ?",
        "DELETE FROM container",
        "UPDATE container set desktop_id=0 WHERE container_pid IN (?,?)",
        "DELETE FROM container WHERE container_pid IN ()",
        "UPDATE item_stats SET chosen_by_auto_fill=0",
        "UPDATE item_store SET sync_id=?, desktop_id=? WHERE item_pid IN (SELECT item_pid FROM "
        "item WHERE base_location_id < 300)",
        "UPDATE album SET user_rating=IFNULL((SELECT AVG(user_rating) FROM item_stats JOIN item "
        "USING (item_pid) WHERE album.album_pid=item.album_pid), album.user_rating) WHERE "
        "album.user_rating_is_derived=1",
        "DELETE FROM artwork_token WHERE artwork_source_type = ?",
        "SELECT entity_pid, entity_type, artwork_type FROM best_artwork_token WHERE "
        "fetchable_artwork_source_type = ?",
        "SELECT 1 FROM container_item JOIN container USING(container_pid) WHERE is_hidden = 0 "
        "AND item_pid = ?",
        "DELETE FROM artwork_token WHERE artwork_source_type = ? AND entity_pid = ? AND "
        "entity_type = ?",
        "SELECT artwork_type FROM best_artwork_token WHERE fetchable_artwork_source_type = ? AND "
        "entity_pid = ? AND entity_type = ?",
        "SELECT is_store_redownloadable FROM item WHERE item_pid=?",
        "INSERT OR REPLACE INTO savant_metadata (savant_id, checksum, data) VALUES (?, ?, ?);",
        "UPDATE item_extra SET pending_savant_checksum = ? WHERE savant_id = ?;",
        "INSERT OR REPLACE INTO savant_similarities (savant_id, data) VALUES (?, ?);",
        "DELETE FROM entity_revision WHERE entity_pid=0",
        "pragma integrity_check",
        "ANALYZE",
        "UPDATE item_store SET cloud_in_my_library = 1 WHERE item_pid IN (?)",
        "UPDATE item SET in_my_library = 1 WHERE item_pid IN (?)",
        "UPDATE item_stats SET play_count_recent=0,skip_count_recent=0,liked_state_changed=0 "
        "WHERE item_pid IN (SELECT item_pid FROM item_store WHERE sync_id!=0)",
        "UPDATE item_stats SET play_count_user = play_count_user + ?, play_count_recent = "
        "play_count_recent + ?, skip_count_user = skip_count_user + ?, skip_count_recent = "
        "skip_count_recent + ? WHERE item_pid = ?",
        "UPDATE item_stats SET play_count_recent=0,skip_count_recent=0 WHERE item_pid IN (SELECT "
        "item_pid FROM item_store WHERE sync_id!=0 AND store_longtale_id=0)",
        "INSERT OR REPLACE INTO savant_config (id, data, default_num_results, min_num_results, "
        "version) VALUES (0,?,?,?,?)",
    };
    withWriter([&](SV3DatabaseConnection& c) {
        // Preparing a statement resolves its table and column names but runs nothing, so the
        // DELETE and UPDATE texts change no rows. A column that is renamed in the schema alone
        // shows up here as an error.
        for (const char* sql : statements) {
            SCOPED_TRACE(sql);
            // A failed prepare leaves this null, and sqlite3_finalize accepts null, so no extra
            // check is needed.
            sqlite3_stmt* stmt = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(c.sqliteHandle(), sql, -1, &stmt, nullptr), SQLITE_OK)
                << sqlite3_errmsg(c.sqliteHandle());
            sqlite3_finalize(stmt);
        }
        // The index texts rebuild what a repair drops, each under its own name.
        for (const auto& create : SV3Tunestack::indexSchemaSQL()) {
            // The name is the word before " ON ". The backward search starts at on - 1, since
            // position on is itself a space. In "CREATE INDEX x ON item", on is 14 and the space
            // before the name is at 12, so one character is taken from 13.
            const auto on = create.find(" ON ");
            const std::string name =
                create.substr(create.rfind(' ', on - 1) + 1, on - create.rfind(' ', on - 1) - 1);
            // Creating the index again succeeds only if the drop removed the same name, so each
            // text is shown to match the index it made.
            ASSERT_TRUE(c.executeUpdate("DROP INDEX " + name)) << name;
            ASSERT_TRUE(c.executeUpdate(create)) << create;
        }
    });
}

TEST_F(SV3TunestackSchemaTest, TheSortMapFollowsTheCollationAndARebuildFollowsANewICU) {
    coerce();
    withWriter([&](SV3DatabaseConnection& c) {
        // Plain byte order would give Apricot, Zebra, b, Äpfel: capitals sort before small
        // letters, and the first byte of Ä in UTF-8 lies above all of ASCII.
        for (const char* title : {"b", "Äpfel", "Apricot", "Zebra"})
            ASSERT_TRUE(
                c.executeUpdate("INSERT INTO item (title) VALUES (?)", {Value(title)}, nullptr));
    });
    ASSERT_TRUE(library->updateSortMap());
    // Returns the rank that the sort map gives a name; only comparisons between ranks matter, not
    // their values.
    auto order = [&](const char* name) {
        int64_t rank = 0;
        withWriter([&](SV3DatabaseConnection& c) {
            rank = scalar(c, std::string("SELECT name_order FROM sort_map WHERE name = '") + name +
                                 "'");
        });
        return rank;
    };
    EXPECT_LT(order("Äpfel"), order("Apricot")) << "collation, not byte order";
    EXPECT_LT(order("Apricot"), order("b"));
    EXPECT_LT(order("b"), order("Zebra"));

    // A file whose map was made under another ICU.
    withWriter([&](SV3DatabaseConnection& c) {
        // The map is emptied as well as marked with a foreign version, so rows found later can
        // only come from a rebuild.
        ASSERT_TRUE(c.executeUpdate("DELETE FROM sort_map; UPDATE db_properties SET value = 'ICU "
                                    "0.0, Unicode 0.0' WHERE key = 'SVSortMapICUVersion'"));
        EXPECT_TRUE(library->requiresNonSchemaUpdatesOnConnection(c));
        EXPECT_TRUE(library->validateSortMapUnicodeVersionOnConnection(c));
        // One row for each of the four titles, made again from the item table.
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM sort_map"), 4);
        // The rebuild must also record the current version; if it did not, each later check would
        // ask for the same work again.
        EXPECT_FALSE(library->requiresNonSchemaUpdatesOnConnection(c));
    });
    EXPECT_EQ(library->valueForDatabaseProperty("SVSortMapICUVersion").asString(),
              SV3SortMap::icuVersion());
}

TEST_F(SV3TunestackSchemaTest, SystemPlaylistsAreNamedInTheDevicesLanguage) {
    struct Case {
        const char* language;
        const char* purchased;
    };
    // fr-CA has no regional entry to match and takes the French name. Japanese has no translation
    // here and falls back to English, so ja and en give the same word.
    const Case cases[] = {
        {"de", "Gekauft"}, {"fr-CA", "Achats"}, {"ja", "Purchased"}, {"en", "Purchased"}};
    coerce();
    withWriter([](SV3DatabaseConnection& c) {
        // A distinguished_kind of 0 marks a user's own playlist and 1 a system one. Sorting by
        // that column later puts 'mine' in row 0.
        ASSERT_TRUE(
            c.executeUpdate("INSERT INTO container (name, distinguished_kind) VALUES ('x', 1), "
                            "('mine', 0)"));
    });
    for (const auto& test : cases) {
        SCOPED_TRACE(test.language);
        setLanguage(test.language);
        // This has to be asked before coerce, which settles the change. The step from ja to en
        // needs an update too, although the name stays "Purchased", so it is the language that is
        // compared and not the resulting name.
        withWriter([&](SV3DatabaseConnection& c) {
            EXPECT_TRUE(library->requiresNonSchemaUpdatesOnConnection(c)) << "a language change";
        });
        coerce();
        withWriter([&](SV3DatabaseConnection& c) {
            auto rows = c.executeQuery("SELECT name FROM container ORDER BY distinguished_kind")
                            ->arrayRepresentation();
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[0].asArray()[0].asString(), "mine") << "user playlists keep their names";
            EXPECT_EQ(rows[1].asArray()[0].asString(), test.purchased);
        });
    }
}

TEST_F(SV3TunestackSchemaTest, PropertiesRevisionsAndIds) {
    coerce();
    // A property that was never set reads as null, and so does one that has been deleted, so
    // callers need not tell the two apart.
    EXPECT_TRUE(library->valueForDatabaseProperty("SVSyncClientSyncAnchor").isNull());
    ASSERT_TRUE(library->setValueForDatabaseProperty(Value("anchor-7"), "SVSyncClientSyncAnchor"));
    EXPECT_EQ(library->valueForDatabaseProperty("SVSyncClientSyncAnchor").asString(), "anchor-7");
    ASSERT_TRUE(library->deleteDatabaseProperty("SVSyncClientSyncAnchor"));
    EXPECT_TRUE(library->valueForDatabaseProperty("SVSyncClientSyncAnchor").isNull());

    // With no revision rows the library is at 0. The two rows added in one insert each take a
    // revision, which brings it to 2.
    EXPECT_EQ(library->currentRevision(), 0u);
    withWriter([](SV3DatabaseConnection& c) {
        ASSERT_TRUE(c.executeUpdate("INSERT INTO entity_revision (entity_pid) VALUES (5), (6)"));
    });
    EXPECT_EQ(library->currentRevision(), 2u);

    ASSERT_TRUE(library->setSyncLibraryID("sync-lib"));
    EXPECT_EQ(library->syncLibraryID(), "sync-lib");
    ASSERT_TRUE(library->setVelbinIDForUXID("someone@example.com", 42));
    EXPECT_EQ(library->velbinIDForUXID(42), "someone@example.com");
    // An unknown number gives no value at all, and the entry for 42 does not leak into it.
    EXPECT_FALSE(library->velbinIDForUXID(43));
}

TEST_F(SV3TunestackSchemaTest, ResourcesLieUnderTheMediaFolder) {
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means that the path starts with the media folder. devicePathOf takes the temporary root off
    // again, which lets the test compare paths as the device names them.
    for (int resource : {13, 17, 18, 19})
        EXPECT_EQ(devicePathOf(SV3Tunestack::pathForResourceFileOrFolder(resource))
                      .rfind("/private/var/mobile/Media/Songvault/", 0),
                  0u)
            << resource;
    EXPECT_EQ(devicePathOf(SV3Tunestack::sharedLibraryDatabasePath()),
              "/private/var/mobile/Media/Songvault/Library.db");
    EXPECT_EQ(SV3Tunestack::pathForResourceFileOrFolder(14), "");
}

TEST_F(SV3TunestackSchemaTest, EachNotifyCallPostsItsNameWithThePath) {
    struct Case {
        const char* name;
        void (SV3Tunestack::*call)();
    };
    // The table pairs each notification name with the member function that must post it, so one
    // loop can register for all of them and another can make the calls.
    const Case cases[] = {
        {SVLibraryContentsDidChangeNotification, &SV3Tunestack::notifyContentsDidChange},
        {SVLibraryEntitiesAddedOrRemovedNotification, &SV3Tunestack::notifyEntitiesAddedOrRemoved},
        {SVLibraryKeepLocalStateDidChangeNotification,
         &SV3Tunestack::notifyKeepLocalStateDidChange},
        {SVLibraryImportDidFinishNotification, &SV3Tunestack::notifyLibraryImportDidFinish},
    };
    // A serial queue runs one handler at a time, which keeps the order of arrival in heard.
    auto queue = dispatch::Queue::serial("medialib.test.notifications");
    // Handlers run on the queue while the test thread polls heard, so both sides take this lock.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> heard;
    std::vector<int> tokens;
    for (const auto& c : cases) {
        int token = 0;
        ASSERT_EQ(notify::registerWithUserInfo(
                      c.name, queue,
                      [&](const std::string& name, const Dictionary& userInfo) {
                          std::lock_guard lock(mutex);
                          // A notification without the path is recorded with an empty one. It then
                          // fails the comparison below instead of reading a missing entry.
                          auto path = userInfo.find("SVDatabasePath");
                          heard.emplace_back(name,
                                             path == userInfo.end() ? "" : path->second.asString());
                      },
                      &token),
                  NOTIFY_STATUS_OK);
        tokens.push_back(token);
    }
    // All registrations are in place before the first call, so no notification can be missed.
    // shared_ptr has no ->* operator, hence the get().
    for (const auto& c : cases)
        (library.get()->*c.call)();
    // Delivery is asynchronous, so the test waits until all four have arrived. The lock is held
    // only for each look at the size, which leaves the handlers room to add entries.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return heard.size() == 4;
    }));
    // The handlers refer to heard and mutex on this function's stack, so the registrations are
    // cancelled before the function ends.
    for (int token : tokens)
        notify_cancel(token);
    std::lock_guard lock(mutex);
    // Entry i belongs to case i because the calls were made in table order. Each must carry the
    // path of this library's database, which tells a listener which library changed.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(heard[i].first, cases[i].name);
        EXPECT_EQ(heard[i].second, libraryPath());
    }
}

} // namespace
