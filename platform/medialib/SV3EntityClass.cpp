/*
 * Describes tracks, containers and the database metadata as tables of properties, and writes the
 * SQL that inserts, deletes and records revisions for them. Each description is a shared instance
 * built on first use; lookups go through its name index to a property, which gives the table,
 * column, settability and kind of change. SV3Entity builds its reads and updates from these
 * answers. The writing methods open no transaction of their own, so a caller that needs several
 * statements to succeed or fail together must hold one.
 */
#include "platform/medialib/SV3EntityClass.h"

#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseStatementRenderer.h"
#include "platform/medialib/SV3EntityProperties.h"

#include <algorithm>

namespace platform::medialib {

namespace {

// Short names for the last column of the property tables below: the kind of revision that a change
// to the property calls for.
constexpr SV3RevisionType C = SV3RevisionTypeContent;
constexpr SV3RevisionType D = SV3RevisionTypeDynamic;
constexpr SV3RevisionType O = SV3RevisionTypeOther;

using P = SV3EntityClass::Property;

// Each row gives the property's name, its table, its column, whether it is barred from being set,
// and its revision kind. The kind belongs to the property and not to the table: hidden sits in
// item_stats among dynamic properties but is content. A table named here must be "item" or one of
// those joined in track(), or no join clause and no id column is found for it.
std::vector<P> trackProperties() {
    return {
        {SV3EntityPropertyPersistentID, "item", "item_pid", true, O},
        {SV3TrackPropertyMediaType, "item", "media_type", false, C},
        {SV3TrackPropertyTitle, "item", "title", false, C},
        {SV3TrackPropertyAlbumPersistentID, "item", "album_pid", false, C},
        {SV3TrackPropertyTotalTime, "item", "total_time_ms", false, C},
        {SV3TrackPropertyFileSize, "item", "file_size", false, C},
        {SV3TrackPropertyBaseLocationID, "item", "base_location_id", false, C},
        {SV3TrackPropertyLocation, "item", "location", false, C},
        {SV3TrackPropertyLocationKind, "item", "location_kind", false, C},
        {SV3TrackPropertyRemoteLocationID, "item", "remote_location_id", false, C},
        {SV3TrackPropertyIsOTAPurchased, "item", "is_ota_purchased", false, C},
        {SV3TrackPropertyNeedsRestore, "item", "needs_restore", false, O},
        {SV3TrackPropertyIsStoreRedownloadable, "item", "is_store_redownloadable", false, C},
        {SV3TrackPropertyInMyLibrary, "item", "in_my_library", false, C},
        {SV3TrackPropertyChapterData, "item", "chapter_data", false, C},
        {SV3TrackPropertySyncID, "item_store", "sync_id", false, O},
        {SV3TrackPropertyStoreItemID, "item_store", "store_item_id", false, C},
        {SV3TrackPropertySubscriptionStoreItemID, "item_store", "subscription_store_item_id", false,
         C},
        {SV3TrackPropertyStoreLongtaleID, "item_store", "store_longtale_id", false, C},
        {SV3TrackPropertyPurchaseHistoryID, "item_store", "purchase_history_id", false, C},
        {SV3TrackPropertyStoreAccountID, "item_store", "store_account_id", false, C},
        {SV3TrackPropertyHearthcastID, "item_store", "hearthcast_id", false, C},
        {SV3TrackPropertyStoreXID, "item_store", "store_xid", false, C},
        {SV3TrackPropertyDownloadIdentifier, "item_store", "download_identifier", false, O},
        {SV3TrackPropertyStoreProtectionType, "item_store", "store_protection_type", false, C},
        {SV3TrackPropertyCloudID, "item_store", "cloud_id", false, C},
        {SV3TrackPropertyMatchedID, "item_store", "matched_id", false, C},
        {SV3TrackPropertyDesktopID, "item_store", "desktop_id", false, O},
        {SV3TrackPropertyCloudStatus, "item_store", "cloud_status", false, C},
        {SV3TrackPropertyCloudInMyLibrary, "item_store", "cloud_in_my_library", false, C},
        {SV3TrackPropertyIsLocal, "item_store", "is_local", false, C},
        {SV3TrackPropertyPodcastExternalGUID, "item_store", "podcast_external_guid", false, C},
        {SV3TrackPropertyChosenByAutoFill, "item_stats", "chosen_by_auto_fill", false, D},
        {SV3TrackPropertyUserRating, "item_stats", "user_rating", false, D},
        {SV3TrackPropertyLikedState, "item_stats", "liked_state", false, D},
        {SV3TrackPropertyPlayCountUser, "item_stats", "play_count_user", false, D},
        {SV3TrackPropertyHidden, "item_stats", "hidden", false, C},
        {SV3TrackPropertyGlobalID, "item_extra", "global_id", false, C},
        {SV3TrackPropertyPendingSavantChecksum, "item_extra", "pending_savant_checksum", false, O},
        {SV3TrackPropertyLyricsChecksum, "item_extra", "lyrics_checksum", false, O},
        {SV3TrackPropertyLyricsPendingChecksum, "item_extra", "lyrics_pending_checksum", false, O},
        {SV3TrackPropertyLyrics, "item_extra", "lyrics", false, C},
    };
}

// Two property names share container_pid, so either reads the id. The distinguished kind can be
// read but not set through the entity, although it is marked as content.
std::vector<P> containerProperties() {
    return {
        {SV3EntityPropertyPersistentID, "container", "container_pid", true, O},
        {SV3ContainerPropertyContainerPersistentId, "container", "container_pid", true, O},
        {SV3ContainerPropertyName, "container", "name", false, C},
        {SV3ContainerPropertyDistinguishedKind, "container", "distinguished_kind", true, C},
        {SV3ContainerPropertyIsHidden, "container", "is_hidden", false, C},
        {SV3ContainerPropertySyncId, "container", "sync_id", false, O},
        {SV3ContainerPropertyStoreCloudID, "container", "store_cloud_id", false, C},
        {SV3ContainerPropertyCloudGlobalID, "container", "cloud_global_id", false, C},
        {SV3ContainerPropertyIsSourceRemote, "container", "is_source_remote", false, C},
        {SV3ContainerPropertyIsCurrentDevicePurchasesPlaylist, "container",
         "is_current_device_purchases_playlist", false, C},
        {SV3ContainerPropertyIsContainerTypeActiveTarget, "container",
         "is_container_type_active_target", false, O},
        {SV3ContainerPropertySmartCriteria, "container", "smart_criteria", false, C},
        {SV3ContainerPropertyDesktopID, "container", "desktop_id", false, O},
        {SV3ContainerPropertyHearthcastID, "container", "hearthcast_id", false, C},
        {SV3ContainerPropertyStoreID, "container", "store_id", false, C},
    };
}

// Both ids here are read-only to setValuesForProperties; the two language settings count as
// content.
std::vector<P> metadataProperties() {
    return {
        {SV3EntityPropertyPersistentID, "db_info", "db_pid", true, O},
        {SV3DatabaseMetadataPrimaryContainerPersistentID, "db_info", "primary_container_pid", true,
         O},
        {SV3DatabaseMetadataAudioLanguage, "db_info", "audio_language", false, C},
        {SV3DatabaseMetadataSubtitleLangauge, "db_info", "subtitle_language", false, C},
        {SV3DatabaseMetadataSavantCUID, "db_info", "savant_cuid", false, O},
    };
}

} // namespace

// byName_ points into properties_, so the vector must not be changed once the index is built:
// growing it could move the properties and leave the pointers dangling.
SV3EntityClass::SV3EntityClass(std::string className, SV3EntityType type, std::string table,
                               std::string pidColumn, std::vector<JoinedTable> joined,
                               std::vector<Property> properties)
    : className_(std::move(className)), entityType_(type), table_(std::move(table)),
      pidColumn_(std::move(pidColumn)), joined_(std::move(joined)),
      properties_(std::move(properties)) {
    // The first of a name wins, as the scan it replaces found it.
    for (const auto& p : properties_)
        byName_.emplace(p.name, &p);
}

// A function-local static is built once, even when several threads arrive together, and then lives
// until the program ends. That lets entities keep plain references to it. The three joined tables
// are all keyed by item_pid, like item itself.
const SV3EntityClass& SV3EntityClass::track() {
    static const SV3EntityClass c(
        "SV3Track", SV3EntityTypeTrack, "item", "item_pid",
        {{"item_store", "item_pid"}, {"item_stats", "item_pid"}, {"item_extra", "item_pid"}},
        trackProperties());
    return c;
}

const SV3EntityClass& SV3EntityClass::container() {
    static const SV3EntityClass c("SV3Container", SV3EntityTypeContainer, "container",
                                  "container_pid", {}, containerProperties());
    return c;
}

const SV3EntityClass& SV3EntityClass::databaseMetadata() {
    static const SV3EntityClass c("SV3DatabaseMetadata", SV3EntityTypeDatabaseMetadata, "db_info",
                                  "db_pid", {}, metadataProperties());
    return c;
}

// Matches the class name exactly, case included, and returns null for a name that is none of the
// three. The call builds all three instances if they do not exist yet.
const SV3EntityClass* SV3EntityClass::named(std::string_view className) {
    for (const SV3EntityClass* c : {&track(), &container(), &databaseMetadata()})
        if (c->className_ == className)
            return c;
    return nullptr;
}

const SV3EntityClass::Property* SV3EntityClass::find(std::string_view property) const {
    const auto found = byName_.find(property);
    return found == byName_.end() ? nullptr : found->second;
}

// Collected anew on each call, so a caller checking many properties does well to fetch it once, as
// setValuesForProperties does before its loop.
std::vector<std::string> SV3EntityClass::unsettableProperties() const {
    std::vector<std::string> names;
    for (const auto& p : properties_)
        if (p.unsettable)
            names.emplace_back(p.name);
    return names;
}

std::optional<SV3PropertyPlacement>
SV3EntityClass::placementForProperty(std::string_view property) const {
    const Property* p = find(property);
    if (!p)
        return std::nullopt;
    return SV3PropertyPlacement{p->table, p->column};
}

// For a track and "item_store" this gives "LEFT JOIN item_store ON item_store.item_pid =
// item.item_pid". The class's own table is not among the joined ones, so it gives an empty string,
// which SV3Entity takes to mean that no join is needed. A table the class does not know gives the
// same.
std::string SV3EntityClass::joinClauseForTable(std::string_view table) const {
    for (const auto& j : joined_)
        if (table == j.table)
            return std::string("LEFT JOIN ") + j.table + " ON " + j.table + "." +
                   j.persistentIDColumn + " = " + table_ + "." + pidColumn_;
    return {};
}

// Holds one clause at most, since a property lives in a single table. An unknown property and one
// in the class's own table both give an empty list.
std::vector<std::string> SV3EntityClass::joinClausesForProperty(std::string_view property) const {
    const Property* p = find(property);
    if (!p || table_ == p->table)
        return {};
    return {joinClauseForTable(p->table)};
}

// Empty both for an unknown property and for one in the class's own table, so the answer alone
// does not tell which it was. foreignColumnForProperty follows the same rule.
std::string SV3EntityClass::foreignDatabaseTableForProperty(std::string_view property) const {
    const Property* p = find(property);
    return p && table_ != p->table ? p->table : "";
}

std::string SV3EntityClass::foreignColumnForProperty(std::string_view property) const {
    const Property* p = find(property);
    return p && table_ != p->table ? p->column : "";
}

// Covers the class's own table and the joined ones. An empty answer means that the class does not
// use the table, and insertValues refuses on it.
std::string SV3EntityClass::persistentIDColumnForTable(std::string_view table) const {
    if (table == table_)
        return pidColumn_;
    for (const auto& j : joined_)
        if (table == j.table)
            return j.persistentIDColumn;
    return {};
}

// Looks at the marked kind alone and ignores whether the property can be set: a container's
// distinguished kind answers true here, yet revisionTypeForProperties passes over it. An unknown
// property answers false.
bool SV3EntityClass::libraryContentsChangeForProperty(std::string_view property) const {
    const Property* p = find(property);
    return p && p->change == SV3RevisionTypeContent;
}

bool SV3EntityClass::libraryDynamicChangeForProperty(std::string_view property) const {
    const Property* p = find(property);
    return p && p->change == SV3RevisionTypeDynamic;
}

SV3RevisionType
SV3EntityClass::revisionTypeForProperties(const std::vector<std::string>& properties) const {
    // Starts from none and keeps the lowest value met, so the weightiest change decides: a user
    // rating, which is dynamic, together with a title, which is content, gives content. Unknown
    // and unsettable names are skipped, and a list with nothing else in it stays at none.
    SV3RevisionType type = SV3RevisionTypeNone;
    for (const auto& name : properties) {
        const Property* p = find(name);
        if (p && !p->unsettable && p->change < type)
            type = p->change;
    }
    return type;
}

// Column names cannot be bound as parameters and go into the SQL text as they are. insertValues
// uses this check to let through just the columns the class itself places in that table.
bool SV3EntityClass::placesColumn(std::string_view table, std::string_view column) const {
    for (const auto& p : properties_)
        if (table == p.table && column == p.column)
            return true;
    return false;
}

// Inserts one row keyed by the entity's id. For "item", id 7 and a title it runs "INSERT INTO item
// (item_pid, title) VALUES (?, ?)" with 7 and the title bound in that order. Empty values are
// allowed and make a row with just the id, which is how a new entity begins.
bool SV3EntityClass::insertValues(const ColumnValues& values, const std::string& table,
                                  int64_t persistentID, SV3DatabaseConnection& connection) const {
    const std::string pidColumn = persistentIDColumnForTable(table);
    if (pidColumn.empty())
        return false;
    std::string columns = pidColumn;
    std::string marks = "?";
    SV3DatabaseConnection::Parameters parameters{Value(static_cast<long long>(persistentID))};
    for (const auto& [column, value] : values) {
        // The id column is already first in the list, so naming it again among the values is
        // refused, as is a column from another table.
        if (!placesColumn(table, column) || column == pidColumn)
            return false;
        // Column, mark and parameter are added together; the statement is right only while the
        // three stay in the same order.
        columns += ", " + column;
        marks += ", ?";
        parameters.push_back(value);
    }
    return connection.executeUpdate(
        "INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")", parameters, nullptr);
}

// Adds a row to entity_revision for each change and leaves earlier rows alone. deletionType is
// reduced to a flag, so 1 and 2 are both stored as deleted = 1.
bool SV3EntityClass::incrementRevision(int64_t persistentID, int deletionType, int revisionType,
                                       SV3DatabaseConnection& connection) const {
    return connection.executeUpdate(
        "INSERT INTO entity_revision (entity_pid, entity_type, deleted, revision_type) VALUES "
        "(?, ?, ?, ?)",
        {Value(static_cast<long long>(persistentID)), Value(static_cast<long long>(entityType_)),
         Value(deletionType != 0 ? 1 : 0), Value(revisionType)},
        nullptr);
}

bool SV3EntityClass::incrementRevisions(const std::vector<int64_t>& persistentIDs, int deletionType,
                                        int revisionType, SV3DatabaseConnection& connection) const {
    // Each row binds 4 values, so a full statement carries 1000 parameters, which keeps it bounded
    // however long the list is. 600 ids go out as 250, 250 and 100. An empty list runs no
    // statement and succeeds.
    constexpr size_t kRowsPerStatement = 250;
    for (size_t start = 0; start < persistentIDs.size(); start += kRowsPerStatement) {
        const size_t end = std::min(persistentIDs.size(), start + kRowsPerStatement);
        std::string sql = "INSERT INTO entity_revision (entity_pid, entity_type, deleted, "
                          "revision_type) VALUES ";
        SV3DatabaseConnection::Parameters parameters;
        parameters.reserve((end - start) * 4);
        for (size_t i = start; i < end; ++i) {
            // The first group of each statement takes no comma; the test is against start, not 0,
            // because i goes on counting across batches.
            sql += i == start ? "(?, ?, ?, ?)" : ", (?, ?, ?, ?)";
            parameters.insert(parameters.end(),
                              {Value(static_cast<long long>(persistentIDs[i])),
                               Value(static_cast<long long>(entityType_)),
                               Value(deletionType != 0 ? 1 : 0), Value(revisionType)});
        }
        // Batches before a failed one have already run; undoing them is up to the caller's
        // transaction.
        if (!connection.executeUpdate(sql, parameters, nullptr))
            return false;
    }
    return true;
}

// The library is not used; the row is written through the given connection exactly as by
// incrementRevision.
bool SV3EntityClass::incrementRevisionWithLibrary(SV3Tunestack&, int64_t persistentID,
                                                  int deletionType, int revisionType,
                                                  SV3DatabaseConnection& connection) const {
    return incrementRevision(persistentID, deletionType, revisionType, connection);
}

// Removes the entities' rows from the tables of the class and from those that refer to them, then
// records the deletions if asked. It returns at the first failed statement, with the earlier ones
// already run, so the caller's transaction has to cover the whole call.
bool SV3EntityClass::deleteEntities(const std::vector<int64_t>& persistentIDs, int deletionType,
                                    SV3DatabaseConnection& connection) const {
    // Pairs each table with the column that holds the entity's id there, so that one loop can
    // clear them all.
    std::vector<std::pair<std::string, std::string>> targets{{table_, pidColumn_}};
    for (const auto& j : joined_)
        targets.emplace_back(j.table, j.persistentIDColumn);
    // container_item links tracks to containers. Deleting a track clears the rows where it is the
    // item, deleting a container clears the rows of its members, and neither deletes the entity at
    // the other end.
    if (entityType_ == SV3EntityTypeTrack)
        targets.emplace_back("container_item", "item_pid");
    if (entityType_ == SV3EntityTypeContainer)
        targets.emplace_back("container_item", "container_pid");
    // Limits the ids in one statement: 1200 ids are handled as 500, 500 and 200. For tracks each
    // chunk takes 7 statements, five for the item tables and container_item and two for artwork.
    constexpr size_t kChunk = 500;
    for (size_t start = 0; start < persistentIDs.size(); start += kChunk) {
        const size_t end = std::min(persistentIDs.size(), start + kChunk);
        SV3DatabaseConnection::Parameters ids;
        for (size_t i = start; i < end; ++i)
            ids.push_back(Value(static_cast<long long>(persistentIDs[i])));
        for (const auto& [table, column] : targets) {
            // ids.size() sets the number of marks, so a shorter last chunk gets a matching list.
            const std::string sql = SV3DatabaseStatementRenderer::statementWithPrefix(
                "DELETE FROM " + table + " WHERE " + column, ids.size());
            if (!connection.executeUpdate(sql, ids, nullptr))
                return false;
        }
        SV3DatabaseConnection::Parameters artwork = ids;
        // The type goes in front because its mark comes before the IN list. The artwork tables are
        // keyed by type as well as id, so without it a container's artwork could go with a track
        // that has the same id.
        artwork.insert(artwork.begin(), Value(static_cast<long long>(entityType_)));
        for (const char* table : {"artwork_token", "best_artwork_token"}) {
            const std::string sql = SV3DatabaseStatementRenderer::statementWithPrefix(
                std::string("DELETE FROM ") + table + " WHERE entity_type = ? AND entity_pid",
                ids.size());
            if (!connection.executeUpdate(sql, artwork, nullptr))
                return false;
        }
    }
    // A deletionType of 0 removes the rows without leaving a trace in entity_revision.
    if (deletionType == 0)
        return true;
    // Any other type adds one deleted content revision per listed id, whether or not a row existed
    // for it; an id listed twice gets two.
    for (int64_t id : persistentIDs)
        if (!incrementRevision(id, deletionType, SV3RevisionTypeContent, connection))
            return false;
    return true;
}

} // namespace platform::medialib
