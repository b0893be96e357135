/*
 * Runs predicates against a small fixture library, compares the track ids they select and inspects
 * the SQL text they produce. The fixture derives most column values from the track id, so an
 * expected list can be worked out by hand. Valid predicates must keep their values out of the SQL
 * and pass them as bound parameters; invalid ones must yield empty SQL, and then neither a select
 * nor a delete may take effect. The select is also embedded in an update, which depends on the
 * order of the bound parameters.
 */
#include "platform/medialib/SV3AllCompoundPredicate.h"
#include "platform/medialib/SV3AnyCompoundPredicate.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3ContainmentPredicate.h"
#include "platform/medialib/SV3DatabaseStatementRenderer.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3NegationPredicate.h"
#include "platform/medialib/SV3Track.h"
#include "tests/platform/medialib/LibraryFixture.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::medialib;

namespace {

using Comparison = SV3ComparisonPredicate;
using Ids = std::vector<int64_t>;

// Five tracks; 4 has no store row and 5 no stats row, so joins meet missing rows.
class SV3PredicateTest : public medialibtest::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // "Alpha" and "alpha" differ only in case, which separates the two equality modes. The
        // fifth title holds a quote and a statement that must stay plain data.
        const char* titles[] = {"Alpha", "beta", "Gamma", "alpha", "it's; DROP TABLE item"};
        for (int64_t pid = 1; pid <= 5; ++pid)
            addTrack(pid, titles[pid - 1], pid * 100);
        // Sync ids become 11, 0 and 13 for tracks 1 to 3, and track 5 gets 15 below. The 0 on
        // track 2 is a stored value, unlike track 4, where the join finds nothing.
        for (int64_t pid = 1; pid <= 3; ++pid)
            addStore(pid, pid == 2 ? 0 : 10 + pid);
        addStore(5, 15);
        for (int64_t pid = 1; pid <= 4; ++pid)
            addStats(pid, pid * 20, false);
    }
    // The result is compared as a vector, so the order of the ids counts as well as their
    // membership.
    Ids match(SV3PredicatePtr predicate) {
        return SV3Track::unrestrictedAllItemsQueryWithlibrary(library, std::move(predicate),
                                                              {{SV3EntityPropertyPersistentID}})
            .persistentIDs();
    }
};

TEST_F(SV3PredicateTest, EachKindSelectsWhatItSaysWithItsValuesBound) {
    const auto syncIs = [](int64_t v) {
        return Comparison::predicateWithPropertyEqualToInt64(SV3TrackPropertySyncID, v);
    };
    struct Case {
        const char* name;
        SV3PredicatePtr predicate;
        Ids expected;
    };
    // Not equal to 0 drops track 2, which stores 0, and also track 4, whose sync id is missing.
    // Negation treats a missing value the other way: tracks 1 and 5 match the inner terms and 4
    // counts as not matched, so 2, 3 and 4 remain. In the containment case the ratings are the id
    // times 20, so 20 and 80 pick tracks 1 and 4, and 99 finds no row.
    const Case cases[] = {
        {"equal in a joined table", syncIs(13), {3}},
        {"not equal: a missing store row is not a value",
         Comparison::predicateWithProperty(SV3TrackPropertySyncID, Value(0), SV3ComparisonNotEqual),
         {1, 3, 5}},
        {"less than in the own table",
         Comparison::predicateWithProperty(SV3TrackPropertyBaseLocationID, Value(300),
                                           SV3ComparisonLessThan),
         {1, 2}},
        {"case-insensitive equality",
         Comparison::predicateWithProperty(SV3TrackPropertyTitle, Value("ALPHA"),
                                           SV3ComparisonEqual, true),
         {1, 4}},
        {"case-sensitive equality",
         Comparison::predicateWithPropertyEqualToValue(SV3TrackPropertyTitle, Value("alpha")),
         {4}},
        {"a value that looks like SQL is a value",
         Comparison::predicateWithPropertyEqualToValue(SV3TrackPropertyTitle,
                                                       Value("it's; DROP TABLE item")),
         {5}},
        {"containment",
         SV3ContainmentPredicate::predicateWithProperty(SV3TrackPropertyUserRating,
                                                        {Value(20), Value(80), Value(99)}),
         {1, 4}},
        {"empty containment matches nothing",
         SV3ContainmentPredicate::predicateWithProperty(SV3EntityPropertyPersistentID, {}),
         {}},
        {"all",
         SV3AllCompoundPredicate::predicateMatchingPredicates(
             {syncIs(11),
              Comparison::predicateWithPropertyEqualToInt64(SV3TrackPropertyUserRating, 20)}),
         {1}},
        {"any",
         SV3AnyCompoundPredicate::predicateMatchingPredicates({syncIs(11), syncIs(15)}),
         {1, 5}},
        {"negated compound takes rows the term cannot judge",
         SV3NegationPredicate::negationPredicateWithPredicate(
             SV3AnyCompoundPredicate::predicateMatchingPredicates({syncIs(11), syncIs(15)})),
         {2, 3, 4}},
        {"no terms in all is everything",
         SV3AllCompoundPredicate::predicateMatchingPredicates({}),
         {1, 2, 3, 4, 5}},
        {"no terms in any is nothing",
         SV3AnyCompoundPredicate::predicateMatchingPredicates({}),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(match(c.predicate), c.expected);
        // The literals are values used by the cases above. Finding one in the text would mean that
        // a value was written into the statement instead of being bound.
        const std::string sql = SV3Track::unrestrictedAllItemsQueryWithlibrary(library, c.predicate)
                                    .selectPersistentIDsSQL();
        for (const char* literal : {"13", "300", "ALPHA", "DROP", "99"})
            EXPECT_EQ(sql.find(literal), std::string::npos) << sql;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM item"), 5);
}

TEST_F(SV3PredicateTest, AnUnknownPropertyOrComparisonRendersNoSQL) {
    // The nested case matters because a negation wrapped around a term that cannot be rendered
    // must fail as a whole; negating an empty condition could otherwise select everything.
    const SV3PredicatePtr bad[] = {
        Comparison::predicateWithPropertyEqualToInt64("title; DELETE FROM item", 1),
        Comparison::predicateWithPropertyEqualToInt64("item_store.no_such_column", 1),
        Comparison::predicateWithProperty(SV3TrackPropertyTitle, Value("a"), 42),
        SV3NegationPredicate::negationPredicateWithPredicate(
            Comparison::predicateWithPropertyEqualToInt64("nope", 1)),
        SV3ContainmentPredicate::predicateWithProperty("container.name", {Value(1)}),
    };
    for (const auto& predicate : bad) {
        auto query = SV3Track::unrestrictedAllItemsQueryWithlibrary(library, predicate);
        EXPECT_EQ(query.selectPersistentIDsSQL(), "");
        EXPECT_TRUE(query.persistentIDs().empty());
        // Empty SQL has to stop the delete as well. Read as "no condition", it would remove all
        // the tracks.
        EXPECT_FALSE(query.deleteAllEntitiesFromLibrary(2));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM item"), 5);
}

TEST_F(SV3PredicateTest, TheSelectWorksAsASubSelectOfAnUpdate) {
    auto query = SV3Track::unrestrictedAllItemsQueryWithlibrary(
        library, SV3ContainmentPredicate::predicateWithProperty(SV3TrackPropertySyncID,
                                                                {Value(11), Value(13)}));
    // Placeholders are filled by position, and the two in SET come before those of the sub-select,
    // so 0 and 7 go in first and the query's own parameters follow.
    std::vector<Value> parameters{Value(0), Value(7)};
    for (const auto& p : query.persistentIDParameters())
        parameters.push_back(p);
    exec("UPDATE item_store SET sync_id=?, store_item_id=? WHERE item_pid IN (" +
             query.selectPersistentIDsSQL() + ")",
         parameters);
    EXPECT_EQ(count("SELECT COUNT(*) FROM item_store WHERE store_item_id = 7 AND sync_id = 0 "
                    "AND item_pid IN (1, 3)"),
              2);
    // The count above shows that tracks 1 and 3 changed; this one, without the id list, shows that
    // no other store row did.
    EXPECT_EQ(count("SELECT COUNT(*) FROM item_store WHERE store_item_id = 7"), 2);
}

TEST(SV3DatabaseStatementRendererTest, MarksOnePlaceholderPerValue) {
    EXPECT_EQ(SV3DatabaseStatementRenderer::statementWithPrefix("x", 0), "x IN ()");
    EXPECT_EQ(SV3DatabaseStatementRenderer::statementWithPrefix("x", 3), "x IN (?,?,?)");
}

} // namespace
