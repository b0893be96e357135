/*
 * Finds the tracks that nothing holds any more and hands their ids to SV3Track for deletion. The
 * conditions on a track's own properties are built as a predicate tree and rendered by
 * SV3EntityQuery; container membership is added as SQL text around that query, and only for the
 * caches variant. The overloads without a connection open a transaction on the library and end in
 * the one that takes a connection, which does the work.
 */
#include "platform/medialib/SV3OrphanedTracks.h"

#include "platform/medialib/SV3AllCompoundPredicate.h"
#include "platform/medialib/SV3AnyCompoundPredicate.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3LibraryFolders.h"
#include "platform/medialib/SV3NegationPredicate.h"
#include "platform/medialib/SV3Track.h"
#include "platform/medialib/SV3TrackRules.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"

#include <set>

namespace platform::medialib {

namespace {

// All terms must hold together, so a single remaining source keeps the track. The identity test is
// built the other way round: any identity that is not 0 means held, and that whole group is then
// negated.
SV3PredicatePtr orphanPredicate(bool onlyInCaches) {
    using C = SV3ComparisonPredicate;
    std::vector<SV3PredicatePtr> terms = {
        C::predicateWithPropertyEqualToInt64(SV3TrackPropertyRemoteLocationID, 0),
        C::predicateWithPropertyEqualToInt64(SV3TrackPropertyIsOTAPurchased, 0),
        C::predicateWithPropertyEqualToInt64(SV3TrackPropertyNeedsRestore, 0),
        C::predicateWithProperty(
            SV3TrackPropertyBaseLocationID,
            Value(static_cast<long long>(SV3LibraryFolders::kFirstLocalBaseLocation)),
            SV3ComparisonLessThan),
    };
    std::vector<SV3PredicatePtr> held;
    // Several rules may name the same identity property; the set lets each property add one
    // comparison, in the order the rules first mention it.
    std::set<std::string> seen;
    for (const auto& rule : SV3TrackRules::rules())
        if (seen.insert(rule.identityProperty).second)
            held.push_back(
                C::predicateWithProperty(rule.identityProperty, Value(0), SV3ComparisonNotEqual));
    // A missing joined row holds nothing: the negation counts it as unheld.
    terms.push_back(SV3NegationPredicate::negationPredicateWithPredicate(
        SV3AnyCompoundPredicate::predicateMatchingPredicates(held)));
    if (onlyInCaches)
        terms.push_back(C::predicateWithPropertyEqualToInt64(SV3TrackPropertyInMyLibrary, 0));
    return SV3AllCompoundPredicate::predicateMatchingPredicates(terms);
}

} // namespace

// Opens no transaction of its own, so a caller already inside one can pass its connection.
bool SV3OrphanedTracks::removeOrphanedTracks(SV3Tunestack& library, bool onlyInCaches,
                                             SV3DatabaseConnection& connection) {
    SV3EntityQuery query(nullptr, SV3EntityClass::track(), orphanPredicate(onlyInCaches), {},
                         false);
    std::string sql = query.selectPersistentIDsSQL();
    // The wrapper reads item_pid from the inner query, so that query must expose the column under
    // this name. It adds no "?" of its own, which keeps the inner query's parameters valid for the
    // combined text.
    if (onlyInCaches)
        sql = "SELECT item_pid FROM (" + sql +
              ") AS o WHERE NOT EXISTS (SELECT 1 FROM container_item ci WHERE ci.item_pid = "
              "o.item_pid)";
    std::vector<int64_t> ids;
    auto result = connection.executeQuery(sql, query.persistentIDParameters());
    // A failed query or a broken enumeration returns before the delete, so a partial list of ids
    // is never acted on.
    if (!result ||
        !result->enumerateRowsWithBlock([&ids](const SV3DatabaseRow& row, size_t, bool*) {
            ids.push_back(row.int64ForColumn(0));
        }))
        return false;
    SVLogForCategory(SVLogCategoryGeneral)
        .notice("Removing %zu orphaned tracks from %{public}s", ids.size(), library.databasePath());
    return SV3Track::deleteFromLibrary(library, SV3DeletionTypeDelete, ids, connection);
}

// With onlyInCaches false this removes the full orphan set, including tracks that are still in
// containers.
bool SV3OrphanedTracks::removeOrphanedTracksOnlyInCaches(SV3Tunestack& library, bool onlyInCaches) {
    return library.performDatabaseTransactionWithBlock(
        [&](SV3DatabaseConnection& c) { return removeOrphanedTracks(library, onlyInCaches, c); });
}

bool SV3OrphanedTracks::removeOrphanedTracks(SV3Tunestack& library) {
    return removeOrphanedTracksOnlyInCaches(library, false);
}

} // namespace platform::medialib
