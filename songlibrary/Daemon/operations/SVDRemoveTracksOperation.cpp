/*
 * Takes a source away from tracks and deletes those that its rules no longer keep. run() picks one
 * of two paths: with no ids, removeSource() works on the whole library with set-based statements,
 * otherwise removeTracks() has decide() judge one track at a time. decide() resets properties and
 * sorts ids into toDelete_ and toPurge_; rows are deleted after that, and purgeAssets() removes
 * files only if the row deletion worked. Both paths then recompute the artwork choices that rested
 * on the source. The outcome is a bool passed to finishWith(), with details in the log.
 */
#include "songlibrary/Daemon/operations/SVDRemoveTracksOperation.h"

#include "platform/dispatch/Clock.h"
#include "platform/medialib/SV3AllCompoundPredicate.h"
#include "platform/medialib/SV3Artwork.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3Container.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseFiles.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3EntityQuery.h"
#include "platform/medialib/SV3NegationPredicate.h"
#include "platform/medialib/SV3Track.h"
#include "platform/medialib/SV3TrackRules.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/service/SVWriterError.h"

#include <chrono>
#include <cstdio>
#include <set>

namespace songvaultd {

using platform::Error;
using platform::Value;
namespace medialib = platform::medialib;
using Compare = medialib::SV3ComparisonPredicate;
using medialib::SV3Track;

namespace {

// Serves as a lower bound. Where a source's rule leaves local assets alone, a base location of 300
// or more can keep a track, while 299 cannot.
constexpr int64_t kLocalFileBaseLocation = 300;
// Only albums whose rating is marked as derived are touched. Remaining tracks rated 60 and 80 give
// 70; for an album with no rated track left, AVG yields NULL and IFNULL keeps the present rating.
constexpr const char* kAlbumRatingStatement =
    "UPDATE album SET user_rating=IFNULL((SELECT AVG(user_rating) FROM item_stats JOIN item "
    "USING (item_pid) WHERE album.album_pid=item.album_pid), album.user_rating) WHERE "
    "album.user_rating_is_derived=1";

const platform::log::Logger& removalLog() {
    return medialib::SVLogForCategory(medialib::SVLogCategoryWriter);
}

// A track counts as belonging to a source when its identity property for that source is anything
// but 0.
medialib::SV3PredicatePtr sourcePredicate(int source) {
    return Compare::predicateWithProperty(
        medialib::SV3TrackRulesRemovalSourceIdentityPropertyForSource(source), Value(int64_t(0)),
        medialib::SV3ComparisonNotEqual);
}

// Takes the query by value, so the changed setting stays in this copy. Restrictions are ignored
// because a removal must also reach tracks that normal queries leave out. The ids are complete on
// return, which lets callers change the tables they came from.
std::vector<int64_t> idsOf(medialib::SV3EntityQuery query, medialib::SV3DatabaseConnection& c) {
    std::vector<int64_t> ids;
    query.setIgnoreRestrictionsPredicates(true);
    query.enumeratePersistentIDsAndProperties(
        {}, c, [&](int64_t id, const std::vector<Value>&, bool*) { ids.push_back(id); });
    return ids;
}

std::vector<int64_t> tracksMatching(const std::shared_ptr<medialib::SV3Tunestack>& library,
                                    medialib::SV3PredicatePtr predicate,
                                    medialib::SV3DatabaseConnection& connection) {
    return idsOf(SV3Track::unrestrictedAllItemsQueryWithlibrary(library, std::move(predicate)),
                 connection);
}

// Reads each row of the statement's first column as a number.
std::vector<std::vector<Value>> rowsOf(medialib::SV3DatabaseConnection& connection,
                                       const std::string& sql,
                                       const medialib::SV3DatabaseConnection::Parameters& p) {
    // Rows are kept with all their columns and gathered in full before returning, so a caller may
    // update the same table while looping over them. A null result gives an empty list.
    std::vector<std::vector<Value>> rows;
    if (auto result = connection.executeQuery(sql, p))
        result->enumerateRowsWithBlock([&](const medialib::SV3DatabaseRow& row, size_t, bool*) {
            const auto values = row.arrayRepresentation();
            rows.push_back(values);
        });
    return rows;
}

} // namespace

bool SVDRemoveTracksOperation::verifyAttributes(Error* error) {
    if (!SVDDatabaseOperation::verifyAttributes(error))
        return false;
    // Tests presence and type only; which source values make sense is left to the track rules.
    if (platform::get<int64_t>(*attributes(), medialib::SVDatabaseOperationAttributeTrackSourceKey))
        return true;
    platform::setError(error, writerErrorWithCode(SVWriterErrorMissingAttributes,
                                                  "SVDRemoveTracksOperation requires a track "
                                                  "source attribute"));
    return false;
}

void SVDRemoveTracksOperation::run(Connection& connection) {
    // Relies on verifyAttributes() having found the source, since the dereference has no test of
    // its own.
    const int source = int(*platform::get<int64_t>(
        *attributes(), medialib::SVDatabaseOperationAttributeTrackSourceKey));
    // An absent or empty array leaves this empty, which selects the whole-library path in the
    // choice between removeSource() and removeTracks().
    std::vector<int64_t> ids;
    if (const auto* given = platform::get<platform::Array>(
            *attributes(), medialib::SVDatabaseOperationAttributePersistentIDsArrayKey))
        for (const auto& id : *given)
            if (id.isInteger())
                ids.push_back(id.asInt());
    removalLog().notice("[SVDRemoveTracksOperation] Beginning remove tracks operation with source "
                        "%d (%lu specified tracks)",
                        source, (unsigned long)ids.size());
    const auto started = platform::Clock::now();
    const bool ok =
        ids.empty() ? removeSource(source, connection) : removeTracks(ids, source, connection);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f",
                  std::chrono::duration<double>(platform::Clock::now() - started).count());
    removalLog().notice("[SVDRemoveTracksOperation] Remove tracks operation success=%d in "
                        "%{public}@ seconds",
                        int(ok), std::string(seconds));
    finishWith(ok, std::nullopt);
}

// The order of steps matters. Protected tracks are found by the source's identity, so they must be
// handled before the properties are reset; orphans are judged by the properties after the reset;
// artwork is recomputed once the orphans are gone.
bool SVDRemoveTracksOperation::removeSource(int source, Connection& connection) {
    removalLog().notice("[SVDRemoveTracksOperation] Removing source: %d from entire library",
                        source);
    bool ok = true;
    // In this and the following steps the call stands before "&& ok", so it runs even after an
    // earlier step failed. With "ok && call" the first failure would skip the rest.
    if (source == 3)
        ok = resetAutoFill(connection) && ok;
    if (source == 2)
        ok = unlinkProtectedCloudTracks(connection) && ok;
    ok = resetSourceProperties(source, connection) && ok;
    ok = deleteOrphans(source, connection) && ok;
    ok = refreshArtwork(source, connection) && ok;
    if (source == 3)
        medialib::SV3Artwork::cleanupArtworkWithOptions(*library(), 6, connection);
    if (source == 2) {
        removalLog().notice("[SVDRemoveTracksOperation] Deleting all non-library tracks from "
                            "playlists (removing source match)");
        medialib::SV3Container::removeNonLibraryItemsFromContainersInLibrary(*library(),
                                                                             connection);
    }
    removalLog().notice("[SVDRemoveTracksOperation] Removing source: %d, success=%d", source,
                        int(ok));
    if (ok) {
        // Held weakly so that a waiting block does not keep the library alive. If the library is
        // gone by then, the block does nothing.
        std::weak_ptr<medialib::SV3Tunestack> weak = library();
        // Listeners are told only after the commit, when the changes can be read by others. A
        // rollback sends no notification, and after a failed step the block is not even queued.
        connection.enqueueBlockForTransactionCommit([weak](bool committed) {
            auto library = weak.lock();
            if (!committed || !library)
                return;
            library->notifyEntitiesAddedOrRemoved();
            library->notifyContentsDidChange();
        });
    }
    return ok;
}

// Every row, also of tracks from other sources; the value is bound.
bool SVDRemoveTracksOperation::resetAutoFill(Connection& connection) {
    const auto removal = medialib::SV3TrackRulesRemovalPropertiesForSource(3);
    // The rules for source 3 supply the value to write; 0 stands in when they do not list this
    // property.
    auto it = removal.find(medialib::SV3TrackPropertyChosenByAutoFill);
    const Value value = it == removal.end() ? Value(int64_t(0)) : it->second;
    const std::string column =
        medialib::SV3NonQualifiedColumnNameFromProperty(medialib::SV3TrackPropertyChosenByAutoFill);
    Error error;
    if (connection.executeUpdate("UPDATE item_stats SET " + column + "=?", {value}, &error))
        return true;
    removalLog().error("[SVDRemoveTracksOperation] Removing source: %d, failed to set %@ to %@ "
                       "with error: %@",
                       3, std::string(medialib::SV3TrackPropertyChosenByAutoFill), value, error);
    return false;
}

bool SVDRemoveTracksOperation::unlinkProtectedCloudTracks(Connection& connection) {
    // Both conditions are needed: the track belongs to source 2 and its store protection type is
    // 2. Tracks of that source with another protection type keep their files in this step.
    const auto tracks = tracksMatching(
        library(),
        medialib::SV3AllCompoundPredicate::predicateMatchingPredicates(
            {sourcePredicate(2), Compare::predicateWithPropertyEqualToInt64(
                                     medialib::SV3TrackPropertyStoreProtectionType, 2)}),
        connection);
    if (tracks.empty())
        return true;
    removalLog().notice("[SVDRemoveTracksOperation] Found %lu tracks to unlink with asset "
                        "protection type = %d",
                        (unsigned long)tracks.size(), 2);
    // A set, so a file shared by two tracks is listed and deleted once. Absent and empty paths are
    // left out.
    std::set<std::string> paths;
    SV3Track::enumeratePathsToDeleteFromLibrary(
        *library(), tracks, connection,
        [&](const std::optional<std::string>& path, int64_t, bool, int64_t) {
            if (path && !path->empty())
                paths.insert(*path);
        });
    std::string shown;
    for (const auto& path : paths)
        shown += (shown.empty() ? "" : ", ") + path;
    removalLog().notice("[SVDRemoveTracksOperation] Deleting assets due to remove cloud library "
                        "source:%{public}@",
                        "{(" + shown + ")}");
    medialib::SV3DeleteAssetsAtPaths({paths.begin(), paths.end()});
    // The tracks keep their rows here and lose only their location; whether a row goes too is
    // decided later by deleteOrphans().
    if (SV3Track::clearLocationFromLibrary(*library(), tracks, connection))
        return true;
    removalLog().error("[SVDRemoveTracksOperation] Removing source: %d, failed to clear location "
                       "for tracks with asset protection type = %d",
                       2, 2);
    return false;
}

bool SVDRemoveTracksOperation::resetSourceProperties(int source, Connection& connection) {
    auto removal = medialib::SV3TrackRulesRemovalPropertiesForSource(source);
    // This property's column is in item_stats and has been dealt with by resetAutoFill(). The
    // statement built below updates item_store only, so it must not name that column.
    if (source == 3)
        removal.erase(medialib::SV3TrackPropertyChosenByAutoFill);
    // With nothing to set, the statement would read "SET =? WHERE", which is not valid SQL.
    if (removal.empty())
        return true;
    auto query = SV3Track::unrestrictedAllItemsQueryWithlibrary(library(), sourcePredicate(source));
    // Tracks hidden by restrictions lose their source properties too.
    query.setIgnoreRestrictionsPredicates(true);
    std::string columns;
    std::string names;
    Connection::Parameters parameters;
    // Each pass closes the column before it, and the last "=?" is added with the WHERE clause. Two
    // columns a and b grow from "a" to "a=?, b" and end as "a=?, b=?". Values are pushed in the
    // same pass, so they match the columns' order.
    for (const auto& [property, value] : removal) {
        columns += (columns.empty() ? "" : "=?, ") +
                   medialib::SV3NonQualifiedColumnNameFromProperty(property);
        names += (names.empty() ? "" : ", ") + property;
        parameters.push_back(value);
    }
    // The subquery's placeholders come after those of the SET list, so its parameters must be
    // appended after the values.
    for (const auto& parameter : query.persistentIDParameters())
        parameters.push_back(parameter);
    const std::string sql = "UPDATE item_store SET " + columns + "=? WHERE item_pid IN (" +
                            query.selectPersistentIDsSQL() + ")";
    Error error;
    if (connection.executeUpdate(sql, parameters, &error))
        return true;
    removalLog().error("[SVDRemoveTracksOperation] Removing source: %d, failed to remove source "
                       "properties: %{public}@\nwith error: %@",
                       source, names, error);
    return false;
}

// Over the whole library, not only the source's tracks: every track left without a remote
// location, a purchase, a pending restore or (for most sources) a sync identity goes.
bool SVDRemoveTracksOperation::deleteOrphans(int source, Connection& connection) {
    std::vector<medialib::SV3PredicatePtr> terms = {
        Compare::predicateWithPropertyEqualToInt64(medialib::SV3TrackPropertyRemoteLocationID, 0),
        Compare::predicateWithPropertyEqualToInt64(medialib::SV3TrackPropertyIsOTAPurchased, 0),
        Compare::predicateWithPropertyEqualToInt64(medialib::SV3TrackPropertyNeedsRestore, 0)};
    // For source 1 and sources above 3, a sync identity keeps a track. With sync id 12 and the
    // other terms met, a track stays when source 4 is removed but is an orphan when source 2 is.
    if (source == 1 || source > 3)
        terms.push_back(
            Compare::predicateWithPropertyEqualToInt64(medialib::SV3TrackPropertySyncID, 0));
    // When the source's rule spares local assets, a track at base location 300 or above is no
    // orphan. Without this term, tracks with local files would be deleted as well.
    if (!medialib::SV3TrackRulesRemoveLocalAssetForSource(source))
        terms.push_back(Compare::predicateWithProperty(medialib::SV3TrackPropertyBaseLocationID,
                                                       Value(kLocalFileBaseLocation),
                                                       medialib::SV3ComparisonLessThan));
    auto orphan = medialib::SV3AllCompoundPredicate::predicateMatchingPredicates(terms);
    // Both lists are read before a row is deleted: the orphans, and through the negated predicate
    // the tracks that stay.
    std::vector<int64_t> orphans = tracksMatching(library(), orphan, connection);
    const std::vector<int64_t> others = tracksMatching(
        library(), medialib::SV3NegationPredicate::negationPredicateWithPredicate(orphan),
        connection);
    removalLog().notice("[SVDRemoveTracksOperation] Removing source: %d, deleting %lu tracks, "
                        "purging %lu assets",
                        source, (unsigned long)orphans.size(), 0ul);
    bool ok = true;
    if (!orphans.empty()) {
        // The last batch may be short, which std::min takes care of. If the batch size were 100,
        // 250 orphans would go as 100, 100 and 50.
        for (size_t at = 0; at < orphans.size(); at += kDeleteBatchSize) {
            const std::vector<int64_t> batch(
                orphans.begin() + long(at),
                orphans.begin() + long(std::min(orphans.size(), at + kDeleteBatchSize)));
            removalLog().notice("[SVDRemoveTracksOperation] deleting batch of %lu tracks",
                                (unsigned long)batch.size());
            // A failed batch makes the result false but does not stop the batches after it.
            if (!SV3Track::deleteFromLibrary(*library(), medialib::SV3DeletionTypeDelete, batch,
                                             connection)) {
                removalLog().error("[SVDRemoveTracksOperation] Removing source: %d, failed to "
                                   "delete purged tracks",
                                   source);
                ok = false;
            }
        }
        // Run once after the last batch, since the statement covers every album with a derived
        // rating and not just those of one batch.
        connection.executeUpdate(kAlbumRatingStatement);
    }
    // The tracks that stay get a new content revision, even if a batch of deletions failed.
    if (!others.empty())
        SV3Track::incrementRevisionForRevisionTypeContentWithConnection(connection, 0, others);
    return ok;
}

bool SVDRemoveTracksOperation::refreshArtwork(int source, Connection& connection) {
    const Value sourceType(medialib::SV3ArtworkSourceTypeForTrackSource(source));
    Error error;
    // The tokens go first, so that the recomputation below chooses among what remains. The result
    // of the method is that of this statement alone.
    const bool ok = connection.executeUpdate(
        "DELETE FROM artwork_token WHERE artwork_source_type = ?", {sourceType}, &error);
    // Finds the entities whose fetchable artwork came from this source and has each one's best
    // token worked out again. The rows are already in memory, so the updates do not disturb the
    // query.
    for (const auto& row : rowsOf(connection,
                                  "SELECT entity_pid, entity_type, artwork_type FROM "
                                  "best_artwork_token WHERE fetchable_artwork_source_type = ?",
                                  {sourceType}))
        if (row.size() == 3)
            medialib::SV3Artwork::updateBestArtworkToken(row[0].asInt(), row[1].asInt(),
                                                         row[2].asInt(), 0, connection);
    return ok;
}

bool SVDRemoveTracksOperation::removeTracks(const std::vector<int64_t>& persistentIDs, int source,
                                            Connection& connection) {
    removalLog().notice("[SVDRemoveTracksOperation] removing source %d from %lu tracks", source,
                        (unsigned long)persistentIDs.size());
    // Both members are filled by decide(). Entries left from an earlier call would otherwise be
    // deleted or purged along with this one's.
    toDelete_.clear();
    toPurge_.clear();
    // The enumeration supplies what decide() needs about each track's file. Rows are deleted only
    // after it has ended, from the list collected in toDelete_.
    SV3Track::enumeratePathsToDeleteFromLibrary(
        *library(), persistentIDs, connection,
        [&](const std::optional<std::string>& path, int64_t base, bool removable, int64_t id) {
            decide(source, path, base, removable, id, connection);
        });
    removalLog().notice("[SVDRemoveTracksOperation] deleting %lu tracks",
                        (unsigned long)toDelete_.size());
    bool ok = true;
    if (!toDelete_.empty()) {
        ok = SV3Track::deleteFromLibrary(*library(), medialib::SV3DeletionTypeDelete, toDelete_,
                                         connection);
        if (ok)
            connection.executeUpdate(kAlbumRatingStatement);
        else
            removalLog().error("[SVDRemoveTracksOperation] failed to delete purged tracks");
    }
    // If the rows could not be deleted, playlists are left as they are and no file is purged.
    if (ok) {
        medialib::SV3Container::removeAnyNonLibraryItemsInPersistentIDs(persistentIDs, *library(),
                                                                        connection);
        ok = purgeAssets(connection);
    }
    // Covers every given id, whatever decide() chose for it and whether or not the steps above
    // worked. It has no influence on the result.
    for (int64_t id : persistentIDs)
        refreshTrackArtwork(source, id, connection);
    if (source == 3)
        medialib::SV3Artwork::cleanupArtworkWithOptions(*library(), 6, connection);
    library()->notifyEntitiesAddedOrRemoved();
    library()->notifyContentsDidChange();
    return ok;
}

// Settles one track by the first rule that fits: leave it for a pending restore, delete it at
// once, reset its properties and perhaps purge its file, or delete it after the reset. Nothing is
// deleted here; ids are only put into toDelete_ or toPurge_.
void SVDRemoveTracksOperation::decide(int source, const std::optional<std::string>& path,
                                      int64_t baseLocationID, bool hasRemovableLocalAsset,
                                      int64_t persistentID, Connection& connection) {
    removalLog().debug("[SVDRemoveTracksOperation] enumeratePathsToDeleteFromLibrary: %lld",
                       (long long)persistentID);
    auto track = SV3Track::newWithPersistentID(persistentID, library());
    // The LEFT JOIN keeps a track that has no item_store row, so its restore and redownload flags
    // are still read.
    const auto state = rowsOf(connection,
                              "SELECT item.needs_restore, item_store.store_item_id, "
                              "item.is_store_redownloadable FROM item LEFT JOIN item_store USING "
                              "(item_pid) WHERE item_pid = ?",
                              {Value(persistentID)});
    // A missing row, a missing column and a NULL all read as 0, so the tests below need no cases
    // of their own for them.
    const auto number = [&](size_t column) {
        return state.empty() || state[0].size() <= column || !state[0][column].isNumber()
                   ? int64_t(0)
                   : state[0][column].asInt();
    };
    // Both must be nonzero. A track awaiting restore with store item id 555 is left untouched,
    // while one with id 0 goes on to the next tests. As this comes first, not even source 1
    // deletes such a track.
    if (number(0) != 0 && number(1) != 0)
        return;
    const bool removesLocal = medialib::SV3TrackRulesRemoveLocalAssetForSource(source);
    // Source 1 deletes without regard to the asset. Another source does so when its rule removes
    // local assets and the track has no removable one; in both cases the property reset is
    // skipped.
    if (source == 1 || (!hasRemovableLocalAsset && removesLocal)) {
        toDelete_.push_back(persistentID);
        return;
    }
    std::vector<Value> values;
    std::vector<std::string> properties;
    for (const auto& [property, value] :
         medialib::SV3TrackRulesRemovalPropertiesForSource(source)) {
        properties.push_back(property);
        values.push_back(value);
    }
    // Skipped when the track could not be loaded or the rules list no properties; the decision
    // below is still made.
    if (track && !properties.empty())
        track->setValuesForProperties(values, properties, connection);
    // A redownloadable track keeps its row. Its file becomes a candidate for purging only when
    // there is a path and the source's rule removes local assets.
    if (number(2) != 0) {
        if (path && removesLocal)
            toPurge_[persistentID] = *path;
        return;
    }
    // Reached only by tracks that cannot be redownloaded. With a path, base location 300 and a
    // rule that spares local assets, the track stays; with 299, or without a path, it is deleted.
    if (!path || baseLocationID < kLocalFileBaseLocation || removesLocal)
        toDelete_.push_back(persistentID);
}

// A track in a playlist someone sees keeps its file.
bool SVDRemoveTracksOperation::purgeAssets(Connection& connection) {
    // The loop header does not advance the iterator, because erasing an entry invalidates it.
    // erase() returns the next entry, and a kept entry is stepped over with std::next.
    for (auto it = toPurge_.begin(); it != toPurge_.end();) {
        // One playlist that is not hidden is enough to keep the file; membership in hidden ones
        // does not count.
        const bool visible = !rowsOf(connection,
                                     "SELECT 1 FROM container_item JOIN container "
                                     "USING(container_pid) WHERE is_hidden = 0 AND item_pid = ?",
                                     {Value(it->first)})
                                  .empty();
        if (visible)
            removalLog().notice("[SVDRemoveTracksOperation] keeping asset for track %lld, which "
                                "is in a visible playlist",
                                (long long)it->first);
        it = visible ? toPurge_.erase(it) : std::next(it);
    }
    removalLog().notice("[SVDRemoveTracksOperation] purging %lu assets",
                        (unsigned long)toPurge_.size());
    // Having nothing to purge counts as success.
    if (toPurge_.empty())
        return true;
    std::vector<int64_t> tracks;
    std::set<std::string> paths;
    for (const auto& [id, path] : toPurge_) {
        tracks.push_back(id);
        paths.insert(path);
    }
    // Locations are cleared before the files are deleted. If the update fails, the method returns
    // with the files still in place and the rows still pointing to them.
    if (!SV3Track::clearLocationFromLibrary(*library(), tracks, connection)) {
        removalLog().error("[SVDRemoveTracksOperation] failed to clear location for purged "
                           "tracks");
        return false;
    }
    medialib::SV3DeleteAssetsAtPaths({paths.begin(), paths.end()});
    return true;
}

void SVDRemoveTracksOperation::refreshTrackArtwork(int source, int64_t persistentID,
                                                   Connection& connection) {
    // Shared by the two statements below, so both must name source type, entity and entity type in
    // this order.
    const Connection::Parameters parameters = {
        Value(medialib::SV3ArtworkSourceTypeForTrackSource(source)), Value(persistentID),
        Value(int64_t(medialib::SV3EntityTypeTrack))};
    connection.executeUpdate("DELETE FROM artwork_token WHERE artwork_source_type = ? AND "
                             "entity_pid = ? AND entity_type = ?",
                             parameters, nullptr);
    // Runs after the deletion, so a new best token is not chosen from the tokens just removed. A
    // track may have rows for several artwork types, and each is recomputed.
    for (const auto& row : rowsOf(connection,
                                  "SELECT artwork_type FROM best_artwork_token WHERE "
                                  "fetchable_artwork_source_type = ? AND entity_pid = ? AND "
                                  "entity_type = ?",
                                  parameters))
        if (!row.empty())
            medialib::SV3Artwork::updateBestArtworkToken(persistentID, medialib::SV3EntityTypeTrack,
                                                         row[0].asInt(), 0, connection);
}

} // namespace songvaultd
