#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3Container.h"
#include "platform/medialib/SV3ContainmentPredicate.h"
#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3Track.h"
#include "tests/platform/medialib/LibraryFixture.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::medialib;

namespace {

class SV3EntityTest : public medialibtest::LibraryFixture {};

TEST_F(SV3EntityTest, ValuesComeFromEveryJoinedTableAndMissingRowsReadNull) {
    addTrack(1, "One", 300);
    addStore(1, 41);
    addStats(1, 60, false);
    auto track = SV3Track::newWithPersistentID(1, library);
    Dictionary values = track->getValuesForProperties(
        {SV3TrackPropertyTitle, SV3TrackPropertySyncID, SV3TrackPropertyUserRating,
         SV3TrackPropertyGlobalID, SV3EntityPropertyPersistentID, "no_such_property"});
    EXPECT_EQ(values.at(SV3TrackPropertyTitle).asString(), "One");
    EXPECT_EQ(values.at(SV3TrackPropertySyncID).asInt(), 41);
    EXPECT_EQ(values.at(SV3TrackPropertyUserRating).asInt(), 60);
    EXPECT_TRUE(values.at(SV3TrackPropertyGlobalID).isNull());
    EXPECT_EQ(values.at(SV3EntityPropertyPersistentID).asInt(), 1);
    EXPECT_TRUE(values.at("no_such_property").isNull());
    EXPECT_TRUE(track->existsInLibrary());
    EXPECT_FALSE(SV3Track::newWithPersistentID(2, library)->existsInLibrary());
}

TEST_F(SV3EntityTest, SettingValuesMakesAMissingJoinedRowAndBumpsTheRevision) {
    addTrack(1, "One");
    auto track = SV3Track::newWithPersistentID(1, library);
    const uint64_t before = library->currentRevision();
    ASSERT_TRUE(track->setValuesForProperties(
        {Value("Renamed"), Value(77), Value("g-1")},
        {SV3TrackPropertyTitle, SV3TrackPropertySyncID, SV3TrackPropertyGlobalID}));
    EXPECT_EQ(track->valueForProperty(SV3TrackPropertyTitle).asString(), "Renamed");
    EXPECT_EQ(track->valueForProperty(SV3TrackPropertySyncID).asInt(), 77);
    EXPECT_EQ(track->valueForProperty(SV3TrackPropertyGlobalID).asString(), "g-1");
    EXPECT_GT(library->currentRevision(), before);
    // Again, now that the rows exist: updated, not doubled.
    ASSERT_TRUE(track->setValueForProperty(Value(78), SV3TrackPropertySyncID));
    EXPECT_EQ(count("SELECT COUNT(*) FROM item_store WHERE item_pid = 1 AND sync_id = 78"), 1);
}

TEST_F(SV3EntityTest, AnUnknownOrUnsettablePropertyWritesNothing) {
    addTrack(1, "One");
    auto track = SV3Track::newWithPersistentID(1, library);
    const std::vector<std::string> refused[] = {
        {SV3TrackPropertyTitle, "title = 'x', media_type"},
        {SV3TrackPropertyTitle, SV3EntityPropertyPersistentID},
    };
    for (const auto& properties : refused)
        EXPECT_FALSE(track->setValuesForProperties({Value("Changed"), Value(9)}, properties));
    EXPECT_FALSE(track->setValuesForProperties({Value("Changed")},
                                               {SV3TrackPropertyTitle, SV3TrackPropertyTitle}));
    EXPECT_EQ(track->valueForProperty(SV3TrackPropertyTitle).asString(), "One");
    EXPECT_EQ(library->currentRevision(), 0u);
}

TEST_F(SV3EntityTest, OnlyAnUnrestrictedQuerySeesHiddenItems) {
    addTrack(1, "Shown");
    addStats(1, 0, false);
    addTrack(2, "Hidden");
    addStats(2, 0, true);
    addTrack(3, "No stats");
    EXPECT_EQ(SV3Track::queryWithLibrary(library, nullptr).persistentIDs(),
              (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(SV3Track::unrestrictedAllItemsQueryWithlibrary(library, nullptr).countOfEntities(),
              3);
    auto ignoring = SV3Track::queryWithLibrary(library, nullptr);
    ignoring.setIgnoreRestrictionsPredicates(true);
    EXPECT_EQ(ignoring.countOfEntities(), 3);

    const auto isHidden = SV3ComparisonPredicate::predicateWithPropertyEqualToValue(
        SV3TrackPropertyTitle, Value("Hidden"));
    EXPECT_EQ(SV3Track::anyInLibrary(library, isHidden, 0), std::nullopt);
    for (unsigned options : {3u, 7u})
        EXPECT_EQ(SV3Track::anyInLibrary(library, isHidden, options), 2);

    exec("INSERT INTO container (container_pid, name, is_hidden) VALUES (1, 'a', 0), (2, 'b', "
         "1)");
    EXPECT_EQ(SV3Container::queryWithLibrary(library, nullptr).persistentIDs(),
              (std::vector<int64_t>{1}));
    EXPECT_EQ(
        SV3Container::unrestrictedAllItemsQueryWithlibrary(library, nullptr).countOfEntities(), 2);
}

TEST_F(SV3EntityTest, DeletionTypeTwoRemovesEveryRowAndRecordsTheDeletion) {
    for (int64_t pid : {1, 2, 3}) {
        addTrack(pid, "T");
        addStore(pid, pid);
        addStats(pid, 0, pid == 2);
    }
    exec("INSERT INTO container_item (container_pid, item_pid) VALUES (9, 1), (9, 2), (9, 3)");
    exec("INSERT INTO artwork_token (artwork_token, entity_pid, entity_type) VALUES ('a', 1, 0), "
         "('b', 1, 1)");
    const uint64_t before = library->currentRevision();
    auto query = SV3Track::unrestrictedAllItemsQueryWithlibrary(
        library, SV3ContainmentPredicate::predicateWithProperty(SV3TrackPropertySyncID,
                                                                {Value(1), Value(2)}));
    ASSERT_TRUE(query.deleteAllEntitiesFromLibrary(SV3DeletionTypeDelete));
    for (const char* table : {"item", "item_store", "item_stats", "container_item"})
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE item_pid IN (1, 2)"),
                  0)
            << table;
    EXPECT_EQ(count("SELECT COUNT(*) FROM item"), 1);
    // The token of a container with the same number stays.
    EXPECT_EQ(count("SELECT COUNT(*) FROM artwork_token"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM entity_revision WHERE deleted = 1 AND entity_type = 0 "
                    "AND entity_pid IN (1, 2)"),
              2);
    EXPECT_GE(library->currentRevision(), before + 2);
}

TEST_F(SV3EntityTest, DeletionTypeZeroRemovesWithoutARecord) {
    addTrack(1, "T");
    library->databaseConnectionAllowingWrites(true, [&](SV3DatabaseConnection& c) {
        EXPECT_TRUE(SV3Track::deleteFromLibrary(*library, 0, {1}, c));
    });
    EXPECT_EQ(count("SELECT COUNT(*) FROM item"), 0);
    EXPECT_EQ(library->currentRevision(), 0u);
}

} // namespace

namespace {

TEST_F(SV3EntityTest, AQueryReadsPropertiesOfEveryMatchInOneGo) {
    addTrack(1, "One");
    addStats(1, 40, false);
    addTrack(2, "Two");
    addStore(2, 9);
    std::vector<std::string> seen;
    auto query = SV3Track::unrestrictedAllItemsQueryWithlibrary(
        library, nullptr, {{SV3TrackPropertyTitle, SV3OrderingDirectionDescending}});
    ASSERT_TRUE(query.enumeratePersistentIDsAndProperties(
        {SV3TrackPropertyTitle, SV3TrackPropertySyncID, SV3TrackPropertyUserRating},
        [&seen](int64_t id, const std::vector<Value>& values, bool*) {
            seen.push_back(std::to_string(id) + ":" + values[0].asString() + ":" +
                           (values[1].isNull() ? "-" : std::to_string(values[1].asInt())) + ":" +
                           (values[2].isNull() ? "-" : std::to_string(values[2].asInt())));
        }));
    EXPECT_EQ(seen, (std::vector<std::string>{"2:Two:9:-", "1:One:-:40"}));
    EXPECT_FALSE(query.enumeratePersistentIDsAndProperties(
        {"title FROM item; --"}, [](int64_t, const std::vector<Value>&, bool*) {}));
}

} // namespace
