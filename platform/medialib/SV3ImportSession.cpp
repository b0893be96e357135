/*
 * Writes the items of one import source into the library inside a single transaction. A session
 * goes from idle through begin to finish, and items are accepted only in between. Each valid item
 * is matched to an existing entity by its predicates or given a new id, then written table by
 * table with cached SQL; the ids it touches are remembered. finish uses those ids to drop what a
 * full update did not mention and to record revisions, then commits. An entity stays in the
 * library as long as some source's identity column is set.
 */
#include "platform/medialib/SV3ImportSession.h"

#include "platform/medialib/SV3AllCompoundPredicate.h"
#include "platform/medialib/SV3AnyCompoundPredicate.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3EntityQuery.h"
#include "platform/medialib/SV3TrackRules.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <random>

namespace platform::medialib {

namespace {

Value pidValue(int64_t id) {
    return Value(static_cast<long long>(id));
}

// One column the session writes: a catalogued one with the keys that feed it in catalogue
// order, or a source's identity column no key feeds.
struct CatalogueColumn {
    size_t table;
    std::string column;
    SV3ImportValueKind kind;
    // The first key for which the item has a value supplies the column, so their order is a
    // priority.
    std::vector<SVImportPropertyKey> keys;
    bool isIdentity;
};

// The source slot that carries an entity's identity for each session source type.
int identitySlotForSource(int sourceType) {
    // Indexed by source type: type 1 reads the sync library slot, while types 0 and 2 share the
    // cloud library slot. A type outside 0 to 6 gives -1, no slot.
    static constexpr int kSlots[] = {
        SV3SourceIdentifierCloudLibraryID,          SV3SourceIdentifierSyncLibraryID,
        SV3SourceIdentifierCloudLibraryID,          SV3SourceIdentifierDesktopPersistentID,
        SV3SourceIdentifierPurchaseHistoryID,       SV3SourceIdentifierStoreItemID,
        SV3SourceIdentifierSubscriptionStoreItemID,
    };
    return sourceType >= 0 && sourceType < int(std::size(kSlots)) ? kSlots[sourceType] : -1;
}

// Called only after hasValue has said yes, so the string's own hasValue flag is not looked at.
// Data that is null nevertheless is written as an empty Value.
Value readValue(const SV3ImportItem& item, SVImportPropertyKey key, SV3ImportValueKind kind) {
    switch (kind) {
    case SV3ImportValueKind::String:
        return Value(item.getStringValue(key).string);
    case SV3ImportValueKind::Data: {
        auto data = item.getDataValue(key);
        return data ? Value(data->toVector()) : Value();
    }
    default:
        return Value(static_cast<long long>(item.getIntegerValue(key)));
    }
}

// What a complete item stores in a column it has no value for, so that a value from an earlier
// import does not linger.
Value resetValue(SV3ImportValueKind kind) {
    switch (kind) {
    case SV3ImportValueKind::String:
        return Value(std::string());
    case SV3ImportValueKind::Data:
        return Value();
    default:
        return Value(0);
    }
}

} // namespace

// The write plan for tracks or for playlists: the tables and columns a session fills, worked out
// once from the rules and the catalogue. The index, 0 for tracks and 1 for containers, also
// selects the entry in the session's per-entity sets and counters. Positions in tables and columns
// serve as identifiers elsewhere, so neither list may change after construction.
struct SV3ImportSession::Kind {
    const SV3EntityClass& entityClass;
    int index;
    std::vector<std::string> tables;
    std::vector<CatalogueColumn> columns;
    std::vector<std::string> identityProperties;
    int inMyLibraryColumn = -1;
    int storeTable = -1; // the index of "item_store" among the tables, for store-only writes

    Kind(const SV3EntityClass& c, int i, SV3ImportEntity entity) : entityClass(c), index(i) {
        // The entity's main table comes first, so its row is written before those of the side
        // tables.
        tables.push_back(c.databaseTable());
        // Collected before the first addColumn call, because that asks isIdentity, which reads
        // this list. Sources may share a property, so duplicates are dropped.
        for (const auto& rule : SV3TrackRules::rules()) {
            const char* p = i == 0 ? rule.identityProperty : rule.containerIdentityProperty;
            if (std::find(identityProperties.begin(), identityProperties.end(), p) ==
                identityProperties.end())
                identityProperties.emplace_back(p);
        }
        for (const auto& row : SV3ImportPropertyCatalogue::rows())
            if (row.entity == entity && row.kind != SV3ImportValueKind::TrackList)
                addColumn(row.table, row.column, row.kind, row.key);
        // Identity columns without a catalogue row are added with key 0, which records no key. One
        // already in the catalogue keeps its keys and is not added twice.
        for (const auto& property : identityProperties)
            if (auto placement = c.placementForProperty(property))
                addColumn(placement->table, placement->column, SV3ImportValueKind::Integer, 0);
        if (i == 0)
            inMyLibraryColumn = columnIndex("item", "in_my_library");
        const auto store = std::find(tables.begin(), tables.end(), "item_store");
        storeTable = store == tables.end() ? -1 : int(store - tables.begin());
    }

    size_t tableIndex(const std::string& table) {
        auto it = std::find(tables.begin(), tables.end(), table);
        if (it != tables.end())
            return size_t(it - tables.begin());
        tables.push_back(table);
        return tables.size() - 1;
    }

    void addColumn(const std::string& table, const std::string& column, SV3ImportValueKind kind,
                   SVImportPropertyKey key) {
        const size_t t = tableIndex(table);
        // A second key for a known column joins that column's list. A column named twice in one
        // statement would be assigned twice.
        int same = columnIndex(table, column);
        if (same < 0) {
            columns.push_back({t, column, kind, {}, isIdentity(table, column)});
            same = int(columns.size() - 1);
        }
        if (key)
            columns[size_t(same)].keys.push_back(key);
    }

    int columnIndex(const std::string& table, const std::string& column) const {
        for (size_t i = 0; i < columns.size(); ++i)
            if (tables[columns[i].table] == table && columns[i].column == column)
                return int(i);
        return -1;
    }

    bool isIdentity(const std::string& table, const std::string& column) const {
        for (const auto& property : identityProperties) {
            auto placement = entityClass.placementForProperty(property);
            if (placement && placement->table == table && placement->column == column)
                return true;
        }
        return false;
    }

    int identityColumnFor(int sourceType) const {
        auto property = index == 0 ? SV3TrackRulesIdentityPropertyForSource(sourceType)
                                   : SV3ContainerRulesIdentityPropertyForSource(sourceType);
        // Gives -1 when the source has no identity property for this entity or the property has no
        // place in a table; write then leaves the identity step out.
        auto placement =
            property.empty() ? std::nullopt : entityClass.placementForProperty(property);
        return placement ? columnIndex(placement->table, placement->column) : -1;
    }

    std::optional<SV3PropertyPlacement> identityFor(int sourceType) const {
        auto property = index == 0 ? SV3TrackRulesIdentityPropertyForSource(sourceType)
                                   : SV3ContainerRulesIdentityPropertyForSource(sourceType);
        if (property.empty())
            return std::nullopt;
        return entityClass.placementForProperty(property);
    }

    // Held by some source: any identity column set.
    SV3PredicatePtr heldPredicate() const {
        // The removal code asks this after clearing one source's column. An entity that no longer
        // matches belongs to nobody and is deleted.
        std::vector<SV3PredicatePtr> held;
        for (const auto& property : identityProperties)
            held.push_back(SV3ComparisonPredicate::predicateWithProperty(property, Value(0),
                                                                         SV3ComparisonNotEqual));
        return SV3AnyCompoundPredicate::predicateMatchingPredicates(held);
    }
};

const SV3ImportSession::Kind& SV3ImportSession::tracks() const {
    // Built on first use and then shared by the sessions of the process, which only read it.
    static const Kind kind(SV3EntityClass::track(), 0, SV3ImportEntity::Track);
    return kind;
}

const SV3ImportSession::Kind& SV3ImportSession::containers() const {
    static const Kind kind(SV3EntityClass::container(), 1, SV3ImportEntity::Container);
    return kind;
}

SV3ImportSession::SV3ImportSession(std::shared_ptr<SV3Tunestack> library,
                                   SV3DatabaseConnection& connection, int sourceType)
    : library_(std::move(library)), connection_(connection.shared_from_this()),
      sourceType_(sourceType), identityColumns_{tracks().identityColumnFor(sourceType),
                                                containers().identityColumnFor(sourceType)} {}

SV3ImportSession::~SV3ImportSession() {
    // Rolls back only when this session's transaction is the innermost one. At another depth the
    // pop would end a transaction that is not its own.
    if (state_ != State::Begun || connection_->transactionDepth() != depth_)
        return;
    SVLogForCategory(SVLogCategoryImport)
        .notice("import session ended without finish, rolling back");
    connection_->popTransactionAndCommit(false);
}

bool SV3ImportSession::begin(uint32_t expectedCount, bool fullUpdate) {
    // A session runs once; neither a begun nor an ended one can begin again.
    if (state_ != State::Idle)
        return false;
    if (!connection_->pushTransactionUsingBehaviorType(SV3TransactionBehaviorNestable))
        return false;
    SVLogForCategory(SVLogCategoryImport)
        .info("import session for source %d begins: %u items, full update %d", sourceType_,
              expectedCount, fullUpdate ? 1 : 0);
    // Read after the push, so it counts the session's own transaction. finish and the destructor
    // compare against it.
    depth_ = connection_->transactionDepth();
    fullUpdate_ = fullUpdate;
    state_ = State::Begun;
    return true;
}

bool SV3ImportSession::addTrack(const ItemRef& item) {
    return item && place(*item, tracks(), true);
}

bool SV3ImportSession::updateTrack(const ItemRef& item, bool onlyExisting) {
    if (!item)
        return false;
    // Raised only around place, so the item's own getters can ask isUpdate while they are being
    // read. Despite the name, an update inserts a missing track unless onlyExisting is set, just
    // as an add overwrites one that matches.
    item->update_ = true;
    bool ok = place(*item, tracks(), !onlyExisting);
    item->update_ = false;
    return ok;
}

bool SV3ImportSession::removeTrack(const ItemRef& item) {
    return item && remove(*item, tracks());
}

bool SV3ImportSession::addContainer(const ItemRef& item) {
    return item && place(*item, containers(), true);
}

bool SV3ImportSession::updateContainer(const ItemRef& item, bool onlyExisting) {
    if (!item)
        return false;
    item->update_ = true;
    bool ok = place(*item, containers(), !onlyExisting);
    item->update_ = false;
    return ok;
}

bool SV3ImportSession::removeContainer(const ItemRef& item) {
    return item && remove(*item, containers());
}

bool SV3ImportSession::place(SV3ImportItem& item, const Kind& kind, bool insertIfMissing) {
    if (state_ != State::Begun)
        return false;
    // An invalid item is skipped and reported as success, so it does not make the caller abandon
    // the import. The same holds for a missing entity that may not be inserted.
    if (!item.isValid())
        return true;
    auto found = match(item, kind);
    bool inserted = false;
    if (!found) {
        if (!insertIfMissing)
            return true;
        found = newPersistentID(item, kind);
        if (!found)
            return false;
        inserted = true;
    }
    if (!write(item, kind, *found, inserted))
        return false;
    // Runs after the container's own row is written, since the member rows refer to its id.
    if (kind.index == 1 && !writeTrackList(item, *found))
        return false;
    if (kind.index == 0 && inserted && item.canInsertIntoPurchasedPlaylist() &&
        !addToPurchasedPlaylist(*found))
        return false;
    // Reached only when the writes succeeded. The item learns the id it was stored under, placed_
    // protects that id from removal in a full update, and changed_ queues it for a revision.
    item.setPersistentID(*found);
    placed_[kind.index].insert(*found);
    changed_[kind.index].insert(*found);
    addedOrRemoved_ = addedOrRemoved_ || inserted;
    return true;
}

std::optional<int64_t> SV3ImportSession::match(const SV3ImportItem& item, const Kind& kind) {
    auto order = item.getDeduplicationOrderingTerms();
    // The persistent id comes last as a tie-breaker, so equal candidates resolve the same way each
    // time: of 12 and 40 the match is 12.
    order.push_back({SV3EntityPropertyPersistentID, SV3OrderingDirectionAscending});
    // Predicates are tried in the order the item gives them, and the first one that finds a row
    // wins, so an item must list its strongest identity first. Rows written earlier in this
    // session are seen too, because the query uses the same connection.
    for (const auto& predicate : item.getDeduplicationPredicates()) {
        SV3EntityQuery query(library_, kind.entityClass, predicate, order, false);
        std::optional<int64_t> found;
        query.enumeratePersistentIDsAndProperties(
            {}, *connection_, [&found](int64_t id, const std::vector<Value>&, bool* stop) {
                found = id;
                *stop = true;
            });
        if (found)
            return found;
    }
    return std::nullopt;
}

bool SV3ImportSession::exists(const Kind& kind, int64_t persistentID) {
    auto result =
        connection_->executeQuery("SELECT 1 FROM " + kind.entityClass.databaseTable() + " WHERE " +
                                      kind.entityClass.ownPersistentIDColumn() + " = ?",
                                  {pidValue(persistentID)});
    bool found = false;
    if (result)
        result->enumerateRowsWithBlock([&found](const SV3DatabaseRow&, size_t, bool* stop) {
            found = true;
            *stop = true;
        });
    return found;
}

std::optional<int64_t> SV3ImportSession::newPersistentID(const SV3ImportItem& item,
                                                         const Kind& kind) {
    // An item's own id is kept when it is positive and free, so an entity can carry the same id as
    // in its source.
    const int64_t own = item.getPersistentID();
    if (own > 0 && !exists(kind, own))
        return own;
    // From a random start, then one after the other: new rows land side by side.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    int64_t& next = nextID_[kind.index];
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Draws a new start when there is none or the counter has reached the top, so that next++
        // cannot overflow. The shift by two keeps the start between 1 and 2^62.
        if (next <= 0 || next == INT64_MAX)
            next = int64_t(generator() >> 2) + 1;
        const int64_t id = next++;
        if (!exists(kind, id))
            return id;
        // A taken id means the run has met existing rows, so the next attempt starts elsewhere.
        // After 1000 and 1001, finding 1002 taken leads to a new random start; 16 collisions
        // within one call give up.
        next = 0;
    }
    return std::nullopt;
}

bool SV3ImportSession::write(const SV3ImportItem& item, const Kind& kind, int64_t persistentID,
                             bool inserted) {
    std::vector<std::vector<Assignment>> perTable(kind.tables.size());
    const int identityColumn = identityColumns_[kind.index];
    // An existing entity whose item needs only the item_store table keeps its other columns
    // untouched. The identity, handled after the loop, is still written.
    const bool storeOnly = !inserted && item.onlyRequiresItemStoreDataSource();
    int64_t identityValue = 0;
    for (size_t i = 0; i < kind.columns.size(); ++i) {
        const auto& column = kind.columns[i];
        if (storeOnly && int(column.table) != kind.storeTable)
            continue;
        const SVImportPropertyKey* key = nullptr;
        for (const auto& k : column.keys)
            if (item.hasValue(k)) {
                key = &k;
                break;
            }
        // Set aside because a missing identity has fallbacks that other columns lack.
        if (int(i) == identityColumn) {
            identityValue = key ? item.getIntegerValue(*key) : 0;
            continue;
        }
        Value value;
        // Library ownership overrides what the item itself says about this column. The reset
        // branch below skips identity columns, since zeroing another source's identity would end
        // that source's hold on the entity.
        if (int(i) == kind.inMyLibraryColumn && item.isLibraryOwned())
            value = Value(1);
        else if (key)
            value = readValue(item, *key, column.kind);
        else if (item.isCompleteItem() && !column.isIdentity && !inserted)
            value = resetValue(column.kind); // a new row has its defaults already
        else
            continue;
        perTable[column.table].push_back({uint16_t(i), false, std::move(value)});
    }
    if (identityColumn >= 0) {
        // The item's property comes first, then the slot for this source type, then the persistent
        // id. The last is flagged as only-if-unset: with persistent id 77 a column holding 0
        // becomes 77, while one holding 5 stays 5.
        if (identityValue == 0) {
            const int slot = identitySlotForSource(sourceType_);
            auto slots = item.getSourceIdentifiers(nullptr);
            if (slot >= 0 && size_t(slot) < slots.size())
                identityValue = slots[size_t(slot)];
        }
        // Without an identity of its own the entity is held under its persistent id, unless
        // it is held already.
        perTable[kind.columns[size_t(identityColumn)].table].push_back(
            {uint16_t(identityColumn), identityValue == 0,
             pidValue(identityValue ? identityValue : persistentID)});
    }
    // A new entity gets a row in each of its tables, even one with no values, which leaves that
    // row to the schema's defaults. For an existing entity a table without assignments is skipped,
    // as an UPDATE needs at least one column to set.
    for (size_t t = 0; t < perTable.size(); ++t)
        if ((inserted || !perTable[t].empty()) &&
            !writeTable(item, kind, t, perTable[t], persistentID, inserted))
            return false;
    return true;
}

// An entity found again most often has its rows: an UPDATE changes them in place, at half the
// cost of an upsert's attempt to insert. A row it does not find is upserted, with the same
// values either way.
bool SV3ImportSession::writeTable(const SV3ImportItem& item, const Kind& kind, size_t table,
                                  std::vector<Assignment>& assignments, int64_t persistentID,
                                  bool inserted) {
    // The persistent id is parameter 1 and the values follow in assignment order, which both
    // statement builders count on. The values are moved out here; the builders read only the
    // column and the flag.
    SV3DatabaseConnection::Parameters parameters{pidValue(persistentID)};
    for (auto& assignment : assignments)
        parameters.push_back(std::move(assignment.value));
    Error error;
    bool ok = true;
    if (!inserted) {
        ok = connection_->executeUpdate(updateStatement(kind, table, assignments), parameters,
                                        &error);
        // Zero changed rows means this table has no row for the entity yet, so control falls
        // through to the upsert. An UPDATE that failed is reported instead of being retried as an
        // insert.
        if (ok && connection_->changes() > 0)
            return true;
    }
    if (ok)
        ok = connection_->executeUpdate(upsertStatement(kind, table, assignments), parameters,
                                        &error);
    if (!ok)
        SVLogForCategory(SVLogCategoryImport)
            .error("failed to write %{public}s: %{public}s", item.getDescription(),
                   error.description());
    return ok;
}

namespace {

// What tells one write's statement from another's: its kind, table, columns and statement.
template <class Assignments>
std::string writeShape(int kind, size_t table, const Assignments& assignments, bool update) {
    // A compact binary key that may contain zero bytes. Updating track table 0 with plain column 3
    // gives 40 00 03 00 in hex; with the only-if-unset flag the last byte is 80. The flag takes
    // the top bit of a column's second byte, so column numbers must stay below 32768.
    std::string shape{char(kind | (update ? 0x40 : 0)), char(table)};
    for (const auto& a : assignments) {
        shape += char(a.column & 0xff);
        shape += char(a.column >> 8 | (a.onlyIfUnset ? 0x80 : 0));
    }
    return shape;
}

} // namespace

// "UPDATE t SET c = ?2, … WHERE pid = ?1": the upsert's parameters, the persistent id first.
const std::string& SV3ImportSession::updateStatement(const Kind& kind, size_t table,
                                                     const std::vector<Assignment>& assignments) {
    std::string shape = writeShape(kind.index, table, assignments, true);
    auto cached = statements_.find(shape);
    if (cached != statements_.end())
        return cached->second;
    const std::string& name = kind.tables[table];
    std::string sets;
    for (size_t i = 0; i < assignments.size(); ++i) {
        const std::string& column = kind.columns[assignments[i].column].column;
        // Placeholders are numbered because the id is bound first but appears last in the text.
        // Assignment 0 takes ?2, assignment 1 takes ?3.
        const std::string mark = "?" + std::to_string(i + 2);
        sets += sets.empty() ? "" : ", ";
        // The CASE keeps a value that is already set and fills in only a 0, so a fallback identity
        // cannot replace a real one.
        sets += assignments[i].onlyIfUnset ? column + " = CASE WHEN " + column + " = 0 THEN " +
                                                 mark + " ELSE " + column + " END"
                                           : column + " = " + mark;
    }
    std::string sql = "UPDATE " + name + " SET " + sets + " WHERE " +
                      kind.entityClass.persistentIDColumnForTable(name) + " = ?1";
    return statements_.emplace(std::move(shape), std::move(sql)).first->second;
}

// One statement for each shape of write, made once a session.
const std::string& SV3ImportSession::upsertStatement(const Kind& kind, size_t table,
                                                     const std::vector<Assignment>& assignments) {
    std::string shape = writeShape(kind.index, table, assignments, false);
    auto cached = statements_.find(shape);
    if (cached != statements_.end())
        return cached->second;
    const std::string& name = kind.tables[table];
    const std::string pidColumn = kind.entityClass.persistentIDColumnForTable(name);
    // Here the placeholders need no numbers: the id comes first in the column list, as it does in
    // the parameters.
    std::string columns = pidColumn, marks = "?", updates;
    for (const auto& a : assignments) {
        const std::string& column = kind.columns[a.column].column;
        columns += ", " + column;
        marks += ", ?";
        updates += updates.empty() ? "" : ", ";
        updates += a.onlyIfUnset ? column + " = CASE WHEN " + column + " = 0 THEN excluded." +
                                       column + " ELSE " + column + " END"
                                 : column + " = excluded." + column;
    }
    std::string sql = "INSERT INTO " + name + " (" + columns + ") VALUES (" + marks + ")";
    // With one assignment c this ends in "DO UPDATE SET c = excluded.c", where excluded is the row
    // that could not be inserted. Without assignments there is nothing to set, and an existing row
    // is left as it is.
    sql += updates.empty() ? " ON CONFLICT DO NOTHING"
                           : " ON CONFLICT(" + pidColumn + ") DO UPDATE SET " + updates;
    return statements_.emplace(std::move(shape), std::move(sql)).first->second;
}

// A list may name tracks by the source's identity or by persistent id. Identity is tried first, so
// a number that fits one track's identity and another's persistent id selects the former; among
// several with the same identity the lowest id wins.
std::optional<int64_t> SV3ImportSession::trackForListID(int64_t id) {
    const auto identity = tracks().identityFor(sourceType_);
    std::vector<std::string> lookups;
    if (identity)
        lookups.push_back("SELECT item_pid FROM " + identity->table + " WHERE " + identity->column +
                          " = ? ORDER BY item_pid LIMIT 1");
    lookups.push_back("SELECT item_pid FROM item WHERE item_pid = ?");
    for (const auto& sql : lookups) {
        auto result = connection_->executeQuery(sql, {pidValue(id)});
        std::optional<int64_t> found;
        if (result)
            result->enumerateRowsWithBlock([&found](const SV3DatabaseRow& row, size_t, bool* stop) {
                found = row.int64ForColumn(0);
                *stop = true;
            });
        if (found)
            return found;
    }
    return std::nullopt;
}

bool SV3ImportSession::writeTrackList(const SV3ImportItem& item, int64_t containerID) {
    // An item that does not answer this key leaves the members alone, while one that answers with
    // empty or null data clears the playlist.
    if (!item.hasValue(SVImportPropertyKeyContainerTrackList))
        return true;
    auto data = item.getDataValue(SVImportPropertyKeyContainerTrackList);
    std::vector<int64_t> members;
    // The data is a row of 8-byte ids in the machine's byte order, copied out with memcpy because
    // the buffer need not be aligned. A tail shorter than 8 bytes is ignored: 20 bytes give two
    // ids. Ids that match no track are left out, so tracks have to be imported before the
    // playlists that name them.
    for (size_t offset = 0; data && offset + 8 <= data->length(); offset += 8) {
        int64_t id;
        std::memcpy(&id, data->bytes() + offset, sizeof id);
        if (auto track = trackForListID(id))
            members.push_back(*track);
    }
    if (!connection_->executeUpdate("DELETE FROM container_item WHERE container_pid = ?",
                                    {pidValue(containerID)}, nullptr))
        return false;
    // Positions count the tracks that were found, so they have no gaps: a list of A, an unknown id
    // and B stores A at 0 and B at 1.
    for (size_t i = 0; i < members.size(); ++i)
        if (!connection_->executeUpdate(
                "INSERT INTO container_item (container_pid, item_pid, position) VALUES (?, ?, ?)",
                {pidValue(containerID), pidValue(members[i]), pidValue(int64_t(i))}, nullptr))
            return false;
    return true;
}

// Appended to the first playlist of distinguished kind 1, when the library has one.
bool SV3ImportSession::addToPurchasedPlaylist(int64_t trackID) {
    auto result =
        connection_->executeQuery("SELECT container_pid FROM container WHERE "
                                  "distinguished_kind = 1 ORDER BY container_pid LIMIT 1");
    std::optional<int64_t> purchased;
    if (result)
        result->enumerateRowsWithBlock([&purchased](const SV3DatabaseRow& row, size_t, bool*) {
            purchased = row.int64ForColumn(0);
        });
    // Having no such playlist is not an error; the track itself has already been stored.
    if (!purchased)
        return true;
    // The playlist's contents change although no item for it was imported, so it needs a revision
    // as well.
    changed_[1].insert(*purchased);
    // The new position is one past the highest: 5 after a maximum of 4. On an empty playlist MAX
    // gives a single NULL row, which COALESCE turns into position 0, so a row is still inserted.
    return connection_->executeUpdate(
        "INSERT INTO container_item (container_pid, item_pid, position) SELECT ?, ?, "
        "COALESCE(MAX(position) + 1, 0) FROM container_item WHERE container_pid = ?",
        {pidValue(*purchased), pidValue(trackID), pidValue(*purchased)}, nullptr);
}

bool SV3ImportSession::remove(const SV3ImportItem& item, const Kind& kind) {
    if (state_ != State::Begun)
        return false;
    auto found = match(item, kind);
    // Removing something the library does not have counts as done.
    return !found || dropSource(kind, *found);
}

// Ends this source's hold on an entity: it resets the columns the source's rule names, then
// deletes the entity only if no other source still has an identity on it.
bool SV3ImportSession::dropSource(const Kind& kind, int64_t persistentID) {
    std::vector<std::string> properties;
    std::vector<Value> values;
    auto identityProperty = kind.index == 0
                                ? SV3TrackRulesIdentityPropertyForSource(sourceType_)
                                : SV3ContainerRulesIdentityPropertyForSource(sourceType_);
    if (identityProperty.empty())
        return true;
    const SV3SourceRule* rule = SV3TrackRules::ruleForSessionSourceType(sourceType_);
    // The rule's track removals apply to tracks alone; a container has at most the one property
    // handled below. A removal writes its text when it has one, otherwise its integer.
    if (kind.index == 0 && rule)
        for (const auto& removal : rule->removals)
            if (removal.property) {
                properties.emplace_back(removal.property);
                values.push_back(removal.text ? Value(removal.text)
                                              : Value(static_cast<long long>(removal.integer)));
            }
    if (kind.index == 1 && rule && rule->containerRemovalProperty) {
        properties.emplace_back(rule->containerRemovalProperty);
        values.push_back(Value(0));
    }
    // The identity must be cleared even when the rule does not list it. Otherwise the check below
    // would still find the entity held by this source, and it would not be deleted.
    if (std::find(properties.begin(), properties.end(), identityProperty) == properties.end()) {
        properties.push_back(identityProperty);
        values.push_back(Value(0));
    }
    for (size_t i = 0; i < properties.size(); ++i) {
        auto placement = kind.entityClass.placementForProperty(properties[i]);
        if (!placement)
            return false;
        const std::string sql =
            "UPDATE " + placement->table + " SET " + placement->column + " = ? WHERE " +
            kind.entityClass.persistentIDColumnForTable(placement->table) + " = ?";
        if (!connection_->executeUpdate(sql, {values[i], pidValue(persistentID)}, nullptr))
            return false;
    }
    std::vector<SV3PredicatePtr> held = {SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(
                                             SV3EntityPropertyPersistentID, persistentID),
                                         kind.heldPredicate()};
    SV3EntityQuery query(library_, kind.entityClass,
                         SV3AllCompoundPredicate::predicateMatchingPredicates(held), {}, false);
    bool stillHeld = false;
    // A failed query must not pass for "no longer held", because that answer leads to deletion.
    if (!query.enumeratePersistentIDsAndProperties(
            {}, *connection_,
            [&stillHeld](int64_t, const std::vector<Value>&, bool*) { stillHeld = true; }))
        return false;
    if (stillHeld) {
        changed_[kind.index].insert(persistentID);
        return true;
    }
    // A deleted entity gets no content revision, even if it was added or changed earlier in the
    // session.
    changed_[kind.index].erase(persistentID);
    addedOrRemoved_ = true;
    return kind.entityClass.deleteEntities({persistentID}, SV3DeletionTypeDelete, *connection_);
}

// Finds the entities this source holds that no item of the session was stored under. If the source
// holds 1, 2 and 3 and the session placed 1 and 3, it lets go of 2. A full update with no items
// therefore releases everything the source held.
bool SV3ImportSession::removeUntouched(const Kind& kind) {
    auto identity = kind.index == 0 ? SV3TrackRulesIdentityPropertyForSource(sourceType_)
                                    : SV3ContainerRulesIdentityPropertyForSource(sourceType_);
    if (identity.empty())
        return true;
    SV3EntityQuery query(
        library_, kind.entityClass,
        SV3ComparisonPredicate::predicateWithProperty(identity, Value(0), SV3ComparisonNotEqual),
        {}, false);
    // The ids are gathered first and handled afterwards, because dropSource changes and deletes
    // the rows this query is reading.
    std::vector<int64_t> untouched;
    if (!query.enumeratePersistentIDsAndProperties(
            {}, *connection_, [&](int64_t id, const std::vector<Value>&, bool*) {
                if (!placed_[kind.index].count(id))
                    untouched.push_back(id);
            }))
        return false;
    for (int64_t id : untouched)
        if (!dropSource(kind, id))
            return false;
    return true;
}

// Many rows a statement: the same rows, in the same order, as one statement each.
bool SV3ImportSession::recordRevisions() {
    // Runs after the full-update removals, which add released entities to changed_ and take
    // deleted ones out.
    for (const Kind* kind : {&tracks(), &containers()}) {
        const std::vector<int64_t> ids(changed_[kind->index].begin(), changed_[kind->index].end());
        if (!kind->entityClass.incrementRevisions(ids, 0, SV3RevisionTypeContent, *connection_))
            return false;
    }
    return true;
}

bool SV3ImportSession::finish() {
    // Refused while a transaction opened later is still on top. On this and the other early
    // failures the state stays as it was, so a begun session can still be rolled back by the
    // destructor.
    if (state_ != State::Begun || connection_->transactionDepth() != depth_)
        return false;
    if (fullUpdate_ && (!removeUntouched(tracks()) || !removeUntouched(containers())))
        return false;
    if (!recordRevisions())
        return false;
    // The block captures copies rather than the session, since it may run after the session is
    // gone. The shared pointer keeps the library alive until then.
    auto library = library_;
    const bool addedOrRemoved = addedOrRemoved_;
    // Registered before the pop, so that it is in place when the commit happens. Observers are
    // told only if the data was committed.
    connection_->enqueueBlockForTransactionCommit([library, addedOrRemoved](bool committed) {
        if (!committed || !library)
            return;
        library->notifyContentsDidChange();
        if (addedOrRemoved)
            library->notifyEntitiesAddedOrRemoved();
        library->notifyLibraryImportDidFinish();
    });
    // Set before the pop, so the destructor does not pop a second time, whether or not the commit
    // succeeds.
    state_ = State::Ended;
    return connection_->popTransactionAndCommit(true);
}

} // namespace platform::medialib
