/*
 * Checks the registry that turns class and property names into tables, columns and join clauses,
 * and the writes that rely on it. The plain tests ask the registry alone and need no database. The
 * fixture tests insert rows and bump revisions on a writing connection, then read the outcome back
 * through count. An unknown name is not an error that throws: lookups answer null, an empty
 * string, an empty list or false, and inserts are refused with false.
 */
#include "platform/medialib/SV3EntityClass.h"

#include "platform/medialib/SV3EntityProperties.h"
#include "tests/platform/medialib/LibraryFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::medialib;

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(SV3EntityClassTest, TheThreeClassesAnswerTheirTablesAndPlacements) {
    struct Case {
        const char* className;
        const char* table;
        const char* unsettable;
        const char* foreignProperty; // empty: the class keeps everything in its own table
        const char* foreignTable;
        const char* foreignColumn;
    };
    // A track's sync ID lives in item_store, so reaching it from item takes one join. The other
    // two classes have no such property listed, and the foreign checks are passed over for them.
    const Case cases[] = {
        {"SV3Track", "item", SV3EntityPropertyPersistentID, SV3TrackPropertySyncID, "item_store",
         "sync_id"},
        {"SV3Container", "container", SV3ContainerPropertyContainerPersistentId, "", "", ""},
        {"SV3DatabaseMetadata", "db_info", SV3EntityPropertyPersistentID, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        const SV3EntityClass* entityClass = SV3EntityClass::named(c.className);
        ASSERT_TRUE(entityClass);
        EXPECT_EQ(entityClass->databaseTable(), c.table);
        // The ID that names a row cannot be set as a property, and SV3Container has its own
        // property name for it.
        EXPECT_TRUE(contains(entityClass->unsettableProperties(), c.unsettable));
        EXPECT_FALSE(entityClass->persistentIDColumnForTable(c.table).empty());
        if (*c.foreignProperty) {
            EXPECT_EQ(entityClass->foreignDatabaseTableForProperty(c.foreignProperty),
                      c.foreignTable);
            EXPECT_EQ(entityClass->foreignColumnForProperty(c.foreignProperty), c.foreignColumn);
            EXPECT_EQ(entityClass->joinClausesForProperty(c.foreignProperty).size(), 1u);
        }
    }
}

TEST(SV3EntityClassTest, PropertiesLandWhereTheOperationsExpectThem) {
    const SV3EntityClass& track = SV3EntityClass::track();
    struct Case {
        const char* property;
        const char* table;
        const char* column;
    };
    // The properties of one class are spread over item, item_stats, item_store and item_extra, so
    // the table has to be looked up for each property and cannot be taken from the class.
    const Case cases[] = {
        {SV3TrackPropertyIsStoreRedownloadable, "item", "is_store_redownloadable"},
        {SV3TrackPropertyAlbumPersistentID, "item", "album_pid"},
        {SV3TrackPropertyUserRating, "item_stats", "user_rating"},
        {SV3TrackPropertyStoreItemID, "item_store", "store_item_id"},
        {SV3TrackPropertyCloudID, "item_store", "cloud_id"},
        {SV3TrackPropertyGlobalID, "item_extra", "global_id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        auto placement = track.placementForProperty(c.property);
        ASSERT_TRUE(placement);
        EXPECT_EQ(placement->table, c.table);
        EXPECT_EQ(placement->column, c.column);
    }
    // The title is a column of item, the class's own table, so no join is needed.
    EXPECT_TRUE(track.joinClausesForProperty(SV3TrackPropertyTitle).empty());
    EXPECT_TRUE(track.libraryContentsChangeForProperty(SV3TrackPropertyTitle));
    EXPECT_TRUE(track.libraryDynamicChangeForProperty(SV3TrackPropertyUserRating));
    EXPECT_EQ(track.revisionTypeForProperties({SV3TrackPropertySyncID}), SV3RevisionTypeOther);
    // The set gets one type for all its properties. The title makes it a content revision although
    // the rating, a dynamic property, comes first.
    EXPECT_EQ(track.revisionTypeForProperties({SV3TrackPropertyUserRating, SV3TrackPropertyTitle}),
              SV3RevisionTypeContent);
}

TEST(SV3EntityClassTest, AnyOtherNameOrPropertyGivesNoTableOrColumn) {
    // The match is exact: another case or a trailing blank is enough to get null, and a table name
    // does not stand for its class.
    for (const char* name : {"", "SV3Entity", "sv3track", "SV3Track ", "NSObject", "item"})
        EXPECT_EQ(SV3EntityClass::named(name), nullptr) << name;
    const SV3EntityClass& track = SV3EntityClass::track();
    // Some of these are real column names, such as sync_id, but the registry knows properties by
    // their own names, so a bare column or a table-qualified one finds nothing.
    for (const char* property :
         {"", "sync_id", "item_store.sync_id; DROP TABLE item", "container.name", "item.title"}) {
        SCOPED_TRACE(property);
        EXPECT_FALSE(track.placementForProperty(property));
        EXPECT_TRUE(track.joinClausesForProperty(property).empty());
        EXPECT_EQ(track.foreignDatabaseTableForProperty(property), "");
        EXPECT_EQ(track.foreignColumnForProperty(property), "");
        EXPECT_FALSE(track.libraryContentsChangeForProperty(property));
    }
    // A table that belongs to another class has no ID column as far as tracks are concerned.
    EXPECT_EQ(track.persistentIDColumnForTable("container"), "");
}

// Adds nothing to its base. It needs a suite name of its own because gtest does not allow TEST and
// TEST_F in one suite.
class SV3EntityClassInsertTest : public medialibtest::LibraryFixture {};

TEST_F(SV3EntityClassInsertTest, InsertsOnlyColumnsTheRegistryPlacesAndBumpsRevisions) {
    const SV3EntityClass& track = SV3EntityClass::track();
    library->databaseConnectionAllowingWrites(true, [&](SV3DatabaseConnection& c) {
        // The registry places sync_id in item_store, so this insert goes through. The next two are
        // refused: title belongs to item, not item_store, and container is not a table of tracks.
        EXPECT_TRUE(track.insertValues({{"sync_id", Value(5)}}, "item_store", 8, c));
        EXPECT_FALSE(track.insertValues({{"title", Value("x")}}, "item_store", 9, c));
        EXPECT_FALSE(track.insertValues({{"name", Value("x")}}, "container", 9, c));
        EXPECT_TRUE(track.incrementRevisionWithLibrary(*library, 8, 0, 1, c));
    });
    // count returns the first value of any query, so here it reads the stored sync ID and not a
    // number of rows.
    EXPECT_EQ(count("SELECT sync_id FROM item_store WHERE item_pid = 8"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM item_store"), 1);
    EXPECT_EQ(count("SELECT revision_type FROM entity_revision WHERE entity_pid = 8"), 1);
    // The single increment makes the revision 1; the inserts alone did not raise it.
    EXPECT_EQ(library->currentRevision(), 1u);
}

// Several statements' worth, in the order given: the rows and revisions per-ID bumps make.
TEST_F(SV3EntityClassInsertTest, RevisionsOfManyIDsFollowTheirOrder) {
    // The IDs run downwards so that the given order differs from sorted order, and an
    // implementation that sorted them would be noticed.
    std::vector<int64_t> ids;
    for (int64_t id = 600; id > 0; --id)
        ids.push_back(id);
    library->databaseConnectionAllowingWrites(true, [&](SV3DatabaseConnection& c) {
        EXPECT_TRUE(SV3EntityClass::track().incrementRevisions(ids, 1, 0, c));
        // An empty list succeeds and uses up no revision, which is why the final revision is still
        // 600.
        EXPECT_TRUE(SV3EntityClass::track().incrementRevisions({}, 1, 0, c));
    });
    EXPECT_EQ(count("SELECT COUNT(*) FROM entity_revision"), 600);
    // ID 600 comes first and gets revision 1, and ID 1 comes last and gets revision 600, so each
    // row satisfies entity_pid = 601 - revision. Matching all 600 rows rules out gaps and swaps
    // where the work passes from one statement to the next.
    EXPECT_EQ(count("SELECT COUNT(*) FROM entity_revision WHERE entity_pid = 601 - revision AND "
                    "entity_type = 0 AND deleted = 1 AND revision_type = 0"),
              600);
    EXPECT_EQ(library->currentRevision(), 600u);
}

} // namespace
