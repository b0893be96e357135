/*
 * Keeps the rows of one calendar file as shared entity objects, at most one per stored row in the
 * cache, and writes their staged changes back in one transaction. Look-ups go through entity(),
 * children() and their bulk loaders into adopt(), which fills the cache. Edits collect in the
 * dirty, removed and pending lists until save() writes them with change log rows, or revert()
 * drops them. beginReading() and endReading() hold a read snapshot whose remembered results last
 * only as long as it does. The CalDatabase methods do not take the database's mutex themselves;
 * refOf, for one, holds it while calling entity().
 */
#include "platform/caldb/CalDatabase.h"

#include "platform/caldb/CalLog.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/notify/Notify.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace platform::caldb {

// Allocated and never freed, so the mutex still works for code that runs while the process shuts
// down.
static std::mutex& processClientMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// Hands out a reference to shared state: use it only with processClientMutex held.
static std::string& processClient() {
    static auto* s = new std::string;
    return *s;
}

// The copy is made before the lock is released, so the caller's string is not touched by a later
// set.
std::string processClientIdentifier() {
    std::lock_guard lock(processClientMutex());
    return processClient();
}

void setProcessClientIdentifier(const std::string& client) {
    std::lock_guard lock(processClientMutex());
    processClient() = client;
}

// What one save has done so far. The cache and entities learn of it only through applySaved, after
// the commit, so a save that rolls back can drop this without undoing anything in memory.
struct CalDatabase::SaveState {
    std::unordered_map<CalEntity*, int64_t> rows; // written this save: the row each got
    std::unordered_set<CalEntity*> inserted;
    std::set<std::pair<int, int64_t>> logged;
    std::vector<EntityPtr> written;
    std::vector<std::pair<TableId, int64_t>> deleted;
    bool defaultsChanged = false;
    // The statement texts of this save's writes, by table, insert or update, and columns: a
    // save writes thousands of items alike, each between the participants it owns, so a few
    // texts take turns.
    std::map<std::vector<int>, std::string> statementTexts;
    std::vector<int> statementKey; // reused for each look-up
};

// These types get change log rows of their own; participants and alarms are logged as updates of
// their item by loggedOwner.
static bool isLoggedType(int type) {
    return type == kCalEntityTypeCalendar || type == kCalEntityTypeEvent ||
           type == kCalEntityTypeTask || type == kCalEntityTypeStore;
}

// ROWID comes first, so table column i is at result position i + 1. The loaders that read whole
// rows count on this.
static std::string columnList(const TableInfo& info) {
    std::string out = "ROWID";
    for (const auto& c : info.columns)
        out += ", " + std::string(c.name);
    return out;
}

// A fresh file gets the local store, its default local calendar and the settings row, once:
// the check runs inside the write transaction, so two first openers make one set.
static bool seedFreshFile(CalSqlite& sql) {
    if (!sql.exec("BEGIN IMMEDIATE"))
        return false;
    // The settings row doubles as the mark of a seeded file: a count above zero skips the inserts
    // and the transaction commits empty.
    auto check = sql.prepare("SELECT COUNT(*) FROM Settings");
    bool fresh = check && check->step() && check->integer(0) == 0;
    bool ok = check && check->ok();
    if (fresh && ok) {
        auto store = sql.prepare("INSERT INTO Store (name, type, enabled, allows_tasks, "
                                 "allows_events, allows_cal_add_delete_modify) "
                                 "VALUES (?, ?, 1, 1, 1, 1)");
        ok = store && (store->bind(1, "Default").bind(2, kCalStoreTypeLocal).step(), store->ok());
        // Read before the next insert, which would replace it with the calendar's row number.
        int64_t storeRow = sql.lastInsertRowId();
        auto cal = sql.prepare(
            "INSERT INTO Calendar (store_id, UUID, title, entity_mask) VALUES (?, ?, ?, ?)");
        ok = ok && cal &&
             (cal->bind(1, storeRow)
                  .bind(2, Uuid::random().string())
                  .bind(3, "Calendar")
                  .bind(4, kCalCalendarEntityMaskEvents | kCalCalendarEntityMaskTasks)
                  .step(),
              cal->ok());
        int64_t calRow = sql.lastInsertRowId();
        // The row number is fixed at 1 because settings() asks for exactly that row.
        auto settings = sql.prepare(
            "INSERT INTO Settings (ROWID, default_task_calendar_id, default_event_calendar_id, "
            "default_local_calendar_id, local_store_id, show_declined_events, "
            "alert_invitee_declines) VALUES (1, ?, ?, ?, ?, 0, 1)");
        ok = ok && settings &&
             (settings->bind(1, calRow).bind(2, calRow).bind(3, calRow).bind(4, storeRow).step(),
              settings->ok());
    }
    if (!ok) {
        // Undoes a half-made set, so the next open finds no settings row and seeds the file from
        // the start.
        sql.exec("ROLLBACK");
        return false;
    }
    return sql.exec("COMMIT");
}

// The object is owned by a shared pointer from the start because the entities it makes take
// weak_from_this(). A failure in either step returns null and lets the handle go.
std::shared_ptr<CalDatabase> CalDatabase::open(const std::string& path, bool create, Error* error) {
    std::shared_ptr<CalDatabase> db(new CalDatabase());
    if (!db->sql_.open(path, create, error))
        return nullptr;
    if (!seedFreshFile(db->sql_)) {
        calLog().error("Calendar database: cannot set up %{public}s: %{public}s", path,
                       db->sql_.lastError());
        setError(error, Error::withDescription("CalDatabaseErrorDomain", 1, "cannot set up"));
        return nullptr;
    }
    return db;
}

// Built once a handle: lookups run by the thousand, and the text is the statement cache's key.
const std::string& CalDatabase::rowQuery(TableId table, int keyColumn) {
    // A key column of -1 asks by row number, giving at most one row; otherwise it is a column
    // index and the query gives all rows with that value, in row order.
    auto& sql = rowQueries_[{table, keyColumn}];
    if (!sql.empty())
        return sql;
    const auto& info = tableInfo(table);
    sql = "SELECT " + columnList(info) + " FROM " + std::string(info.name);
    sql += keyColumn < 0 ? " WHERE ROWID = ?"
                         : " WHERE " + std::string(info.columns[size_t(keyColumn)].name) +
                               " = ? ORDER BY ROWID";
    return sql;
}

// A missing row and a statement that failed both come back as nullopt.
std::optional<std::vector<Value>> CalDatabase::loadRow(TableId table, int64_t row) {
    const auto& info = tableInfo(table);
    auto stmt = sql_.prepare(rowQuery(table, -1));
    if (!stmt || !stmt->bind(1, row).step())
        return std::nullopt;
    std::vector<Value> values;
    values.reserve(info.columns.size());
    for (size_t i = 0; i < info.columns.size(); ++i)
        values.push_back(stmt->value(int(i) + 1, info.columns[i].kind));
    return values;
}

// The counterpart of rowQuery for many keys: the list has kRowsAtOnce placeholders whatever the
// number of keys, and bindChunk fills them all.
const std::string& CalDatabase::rowsQuery(TableId table, int keyColumn) {
    auto& sql = rowsQueries_[{table, keyColumn}];
    if (!sql.empty())
        return sql;
    const auto& info = tableInfo(table);
    std::string key = keyColumn < 0 ? "ROWID" : std::string(info.columns[size_t(keyColumn)].name);
    sql = "SELECT " + columnList(info) + " FROM " + std::string(info.name) + " WHERE " + key +
          " IN (?";
    for (size_t i = 1; i < kRowsAtOnce; ++i)
        sql += ", ?";
    sql += ") ORDER BY ROWID";
    return sql;
}

static std::vector<Value> rowValues(const CalSqlite::Statement& stmt, const TableInfo& info) {
    std::vector<Value> values;
    values.reserve(info.columns.size());
    for (size_t i = 0; i < info.columns.size(); ++i)
        values.push_back(stmt.value(int(i) + 1, info.columns[i].kind));
    return values;
}

// A short last chunk names its last key again: one statement text for every chunk.
static void bindChunk(CalSqlite::Statement& stmt, const std::vector<int64_t>& keys, size_t at,
                      size_t count) {
    // With 5 keys and chunks of 4, the second chunk starts at 4 and end is 5, so all four
    // placeholders get key 4. The repeats match no extra rows in an IN list. `at` must be below
    // the number of keys, which the callers' loops ensure.
    size_t end = std::min(at + count, keys.size());
    for (size_t i = 0; i < count; ++i)
        stmt.bind(int(i) + 1, keys[std::min(at + i, end - 1)]);
}

// Warms the cache with few statements. Rows that do not exist or have an unaccepted type are left
// out without a result, and a failed prepare ends the loading; entity() can still fetch a row
// singly.
void CalDatabase::loadRows(TableId table, int entityType, const std::vector<int64_t>& rows) {
    const auto& info = tableInfo(table);
    std::vector<int64_t> missing;
    for (int64_t row : rows)
        if (!cache_.count({table, row}))
            missing.push_back(row);
    for (size_t at = 0; at < missing.size(); at += kRowsAtOnce) {
        auto stmt = sql_.prepare(rowsQuery(table, -1));
        if (!stmt)
            return;
        bindChunk(*stmt, missing, at, kRowsAtOnce);
        while (stmt->step()) {
            int64_t row = stmt->integer(0);
            // Checked again because a row number given twice can fall into two chunks. Adopting it
            // twice would replace the cached object while someone may still hold the first one.
            if (!cache_.count({table, row}))
                adopt(table, entityType, row, rowValues(*stmt, info));
        }
    }
}

// Loads the children of many owners and remembers each owner's list of rows for savedChildRows.
void CalDatabase::loadChildRows(TableId table, int entityType, std::string_view column,
                                const std::vector<int64_t>& owners) {
    const auto& info = tableInfo(table);
    int index = info.indexOf(column);
    // Without a snapshot the lists could go stale as soon as another connection writes, so nothing
    // is loaded ahead.
    if (!snapshotOpen_ || index < 0)
        return;
    for (size_t at = 0; at < owners.size(); at += kRowsAtOnce) {
        auto stmt = sql_.prepare(rowsQuery(table, index));
        if (!stmt)
            return;
        bindChunk(*stmt, owners, at, kRowsAtOnce);
        std::map<int64_t, std::vector<int64_t>> found;
        // Every owner of the chunk gets an entry, even an empty one. An owner without children is
        // then known to have none and is not asked for again.
        for (size_t i = at; i < std::min(at + kRowsAtOnce, owners.size()); ++i)
            found[owners[i]];
        while (stmt->step()) {
            int64_t row = stmt->integer(0);
            auto values = rowValues(*stmt, info);
            Value owner = values[size_t(index)];
            if (!owner.isNumber())
                continue;
            found[owner.asInt()].push_back(row);
            if (!cache_.count({table, row}))
                adopt(table, entityType, row, std::move(values));
        }
        // A scan that broke off may have missed children, so its lists are not remembered.
        // Entities adopted on the way stay valid.
        if (!stmt->ok())
            return;
        for (auto& [owner, rows] : found)
            snapshotChildren_[{table, index, owner}] = std::move(rows);
    }
}

// Runs a query with one text argument whose first result column is a row number. Inside a snapshot
// the answer is kept by query text and argument; outside it the query runs each time.
std::vector<int64_t> CalDatabase::lookUpRows(const std::string& sql, const std::string& argument) {
    std::unordered_map<std::string, std::vector<int64_t>>* known = nullptr;
    if (snapshotOpen_) {
        known = &snapshotLookups_[sql];
        if (auto found = known->find(argument); found != known->end())
            return found->second;
    }
    std::vector<int64_t> rows;
    auto stmt = sql_.prepare(sql);
    if (!stmt)
        return rows;
    stmt->bind(1, Value(argument));
    while (stmt->step())
        rows.push_back(stmt->integer(0));
    // Only a complete run is remembered, an empty result included; after an error the next call
    // asks again.
    if (known && stmt->ok())
        known->emplace(argument, rows);
    return rows;
}

// Gives the children as the file has them, without regard to staged changes, which children()
// sorts out. Values come along only for rows that are not cached and were read here.
CalDatabase::ChildRows CalDatabase::savedChildRows(TableId table, int index, int64_t ownerRow) {
    ChildRows rows;
    const std::tuple key{table, index, ownerRow};
    if (snapshotOpen_)
        if (auto known = snapshotChildren_.find(key); known != snapshotChildren_.end()) {
            // The remembered list has row numbers only, so children() takes these from the cache
            // or loads them through entity().
            for (int64_t row : known->second)
                rows.emplace_back(row, std::nullopt);
            return rows;
        }
    // The rows come whole: a row not loaded yet needs no statement of its own.
    const auto& info = tableInfo(table);
    auto stmt = sql_.prepare(rowQuery(table, index));
    if (!stmt)
        return rows;
    stmt->bind(1, ownerRow);
    while (stmt->step()) {
        int64_t row = stmt->integer(0);
        if (cache_.count({table, row}))
            rows.emplace_back(row, std::nullopt);
        else
            rows.emplace_back(row, rowValues(*stmt, info));
    }
    if (snapshotOpen_ && stmt->ok()) {
        auto& known = snapshotChildren_[key];
        for (const auto& [row, values] : rows)
            known.push_back(row);
    }
    return rows;
}

// Accepts a stored item if it is an event or a task and matches the wanted type, where
// kCalEntityTypeCalendarItem matches both. Sets the type to the stored one, so the entity made
// from the row carries its real type.
static bool itemTypeAccepted(int wanted, const Value& t, int* type) {
    if (!t.isNumber() || (t.asInt() != kCalEntityTypeEvent && t.asInt() != kCalEntityTypeTask)) {
        calLog().error("Calendar database: item of unknown entity type %{public}s",
                       t.description());
        return false;
    }
    *type = int(t.asInt());
    return wanted == kCalEntityTypeCalendarItem || wanted == *type;
}

// Tables other than Store and CalendarItem have no type to check, and the type stays as the caller
// set it.
static bool typeAccepted(TableId table, int wanted, const std::vector<Value>& row, int* type) {
    const auto& info = tableInfo(table);
    if (table == TableId::Store) {
        Value t = row[size_t(info.indexOf("type"))];
        if (!t.isNumber() || t.asInt() < kCalStoreTypeLocal || t.asInt() > kCalStoreTypeOther) {
            calLog().error("Calendar database: store of unknown type %{public}s", t.description());
            return false;
        }
        return true;
    }
    if (table != TableId::CalendarItem)
        return true;
    // Looked up once for all calls; this is sound because only the CalendarItem table gets this
    // far.
    static const size_t kEntityType = size_t(info.indexOf("entity_type"));
    return itemTypeAccepted(wanted, row[kEntityType], type);
}

// The cache is asked first, so callers share one object per row and see each other's staged
// changes.
CalDatabase::EntityPtr CalDatabase::entity(TableId table, int entityType, int64_t row) {
    if (auto it = cache_.find({table, row}); it != cache_.end())
        return cachedEntity(it->second, table, entityType);
    auto values = loadRow(table, row);
    return values ? adopt(table, entityType, row, std::move(*values)) : nullptr;
}

// Applies to a cached entity what a fresh load would check, and hides one that is marked removed
// but not saved yet.
CalDatabase::EntityPtr CalDatabase::cachedEntity(const EntityPtr& e, TableId table,
                                                 int entityType) {
    if (e->isRemoved())
        return nullptr;
    if (table == TableId::CalendarItem && entityType != kCalEntityTypeCalendarItem &&
        e->entityType() != entityType)
        return nullptr;
    return e;
}

// The row must not be in the cache already, since the new object takes over its entry. An item
// asked for as kCalEntityTypeCalendarItem becomes an event or task entity here.
CalDatabase::EntityPtr CalDatabase::adopt(TableId table, int entityType, int64_t row,
                                          std::vector<Value> values) {
    int type = entityType;
    if (!typeAccepted(table, entityType, values, &type))
        return nullptr;
    auto e = std::make_shared<CalEntity>(weak_from_this(), table, type, row, 0);
    e->loaded_ = std::move(values);
    cache_[{table, row}] = e;
    return e;
}

// The new entity has row -1 and a temporary number, and is not in the cache until applySaved gives
// it its row. Its values start out empty, as there is no row to load them from.
CalDatabase::EntityPtr CalDatabase::create(TableId table, int entityType) {
    auto e = std::make_shared<CalEntity>(weak_from_this(), table, entityType, -1, nextTemporary_++);
    e->loaded_ = std::vector<Value>(tableInfo(table).columns.size());
    // Staged like any other change, so the insert writes the type along with the other columns.
    if (table == TableId::CalendarItem)
        e->set(tableInfo(table).indexOf("entity_type"), Value(entityType));
    markDirty(e);
    return e;
}

CalDatabase::EntityPtr CalDatabase::settings() {
    return entity(TableId::Settings, 0, 1);
}

// Merges two sources: rows the file has under the owner, corrected by staged changes, and then
// children set on the owner since the last save. Stored children come in row order, pending ones
// after them in the order they were noted.
std::vector<CalDatabase::EntityPtr> CalDatabase::children(TableId table, int entityType,
                                                          std::string_view column,
                                                          const EntityPtr& owner) {
    std::vector<EntityPtr> out;
    const auto& info = tableInfo(table);
    int index = info.indexOf(column);
    if (!owner || index < 0)
        return out;
    // An owner not saved yet has no row number that a stored child could name.
    if (!owner->isTemporary()) {
        for (auto& [row, values] : savedChildRows(table, index, owner->row())) {
            auto cached = cache_.find({table, row});
            auto e = cached != cache_.end() ? cachedEntity(cached->second, table, entityType)
                     : values               ? adopt(table, entityType, row, std::move(*values))
                                            : entity(table, entityType, row);
            // A child with a pending reference in this column is left to the second pass, which
            // knows whether it still belongs here.
            if (!e || e->pendingRef(index))
                continue;
            // The entity's present value decides, not the query: a staged change may have cleared
            // or moved the reference since the row was written.
            Value v = e->get(index);
            if (v.isNumber() && v.asInt() == owner->row())
                out.push_back(e);
        }
    }
    auto pending = pendingChildren_.find({table, index, owner.get()});
    if (pending == pendingChildren_.end())
        return out;
    // An item's few participants are checked against those found so far; a calendar's many
    // items through a set.
    const bool few = out.size() + pending->second.size() <= kFewChildren;
    std::unordered_set<const CalEntity*> seen;
    if (!few)
        for (const auto& e : out)
            seen.insert(e.get());
    auto found = [&](const EntityPtr& e) {
        return few ? std::find(out.begin(), out.end(), e) != out.end() : seen.count(e.get()) > 0;
    };
    for (const auto& e : pending->second) {
        if (e->removed_ || found(e))
            continue;
        if (table == TableId::CalendarItem && entityType != kCalEntityTypeCalendarItem &&
            e->entityType() != entityType)
            continue;
        // A note says only that the child was set on this owner at some time. If its pending
        // target is now different, it counts only when its column holds the owner's row number, a
        // test that an unsaved owner cannot pass.
        if (e->pendingRef(index) != owner) {
            Value v = owner->isTemporary() ? Value() : e->get(index);
            if (!v.isNumber() || v.asInt() != owner->row())
                continue;
        }
        if (!few)
            seen.insert(e.get());
        out.push_back(e);
    }
    return out;
}

// Counts items from two columns, so a calendar with thousands of them does not have every one
// loaded. The rules for who belongs are meant to match children(), which does the counting for
// other tables.
size_t CalDatabase::countChildren(TableId table, int entityType, std::string_view column,
                                  const EntityPtr& owner) {
    if (table != TableId::CalendarItem)
        return children(table, entityType, column, owner).size();
    const auto& info = tableInfo(table);
    int index = info.indexOf(column);
    if (!owner || index < 0)
        return 0;
    auto pending = pendingChildren_.find({table, index, owner.get()});
    const bool withPending = pending != pendingChildren_.end();
    // The loaded entities counted, which the pending ones may name again.
    std::unordered_set<const CalEntity*> seen;
    size_t count = 0;
    if (!owner->isTemporary()) {
        auto stmt = sql_.prepare("SELECT ROWID, entity_type FROM " + std::string(info.name) +
                                 " WHERE " + std::string(column) + " = ?");
        if (stmt)
            stmt->bind(1, owner->row());
        while (stmt && stmt->step()) {
            auto cached = cache_.find({table, stmt->integer(0)});
            // A row that is not cached has no staged changes, so its stored type is enough to
            // decide.
            if (cached == cache_.end()) {
                int type = 0;
                if (itemTypeAccepted(entityType, stmt->value(1, ColumnKind::Int), &type))
                    ++count;
                continue;
            }
            // A cached row may have been removed, moved or set on another owner in memory, so the
            // entity is asked and not the file.
            auto e = cachedEntity(cached->second, table, entityType);
            if (!e || e->pendingRef(index))
                continue;
            Value v = e->get(index);
            if (!v.isNumber() || v.asInt() != owner->row())
                continue;
            ++count;
            if (withPending)
                seen.insert(e.get());
        }
    }
    if (!withPending)
        return count;
    seen.reserve(seen.size() + pending->second.size());
    // Adds the children known only from staged references. Entering each counted one in `seen`
    // also covers an entity that was noted twice for this owner.
    for (const auto& e : pending->second) {
        if (e->removed_ || seen.count(e.get()))
            continue;
        if (entityType != kCalEntityTypeCalendarItem && e->entityType() != entityType)
            continue;
        Value v = e->get(index);
        if (e->pendingRef(index) == owner ||
            (!owner->isTemporary() && v.isNumber() && v.asInt() == owner->row())) {
            seen.insert(e.get());
            ++count;
        }
    }
    return count;
}

// Table and column are packed into one number, table 2 and column 5 giving 2 * 256 + 5 = 517, and
// the multiplication spreads it over the whole word before it is mixed with the owner's hash.
size_t CalDatabase::PendingKeyHash::operator()(const PendingKey& key) const {
    const auto& [table, column, owner] = key;
    size_t h = std::hash<const CalEntity*>()(owner);
    return h ^ ((size_t(table) << 8 | size_t(column)) * 0x9e3779b97f4a7c15ull);
}

// Indexes staged references by owner, so children() need not search all dirty entities. Clearing a
// reference adds nothing, and earlier notes stay; readers check them against the child's present
// state.
void CalDatabase::notePendingRef(const EntityPtr& child, int column, const EntityPtr& owner) {
    if (!owner)
        return;
    // A child set on the same owner again (an organizer made and then named) is noted once.
    auto& noted = pendingChildren_[{child->table(), column, owner.get()}];
    // Only the last note is compared, so A, B, A leaves A in the list twice; children() and
    // countChildren() skip the repeat.
    if (noted.empty() || noted.back() != child)
        noted.push_back(child);
}

// The flag keeps an entity in the list once however often it changes, and the list's order is the
// order in which save() starts writing.
void CalDatabase::markDirty(const EntityPtr& e) {
    if (e->dirty_)
        return;
    e->dirty_ = true;
    dirty_.push_back(e);
}

// The flag hides the entity from look-ups at once, while the row stays in the file until save().
// An entity that is also dirty stays in that list, and writeEntity passes over it.
void CalDatabase::markRemoved(const EntityPtr& e) {
    if (e->removed_)
        return;
    e->removed_ = true;
    removed_.push_back(e);
}

bool CalDatabase::logChange(int entityType, int64_t row, int kind) {
    auto stmt = sql_.prepare("INSERT INTO ChangeLog (entity_type, row_id, change_kind, "
                             "writer_client) VALUES (?, ?, ?, ?)");
    if (!stmt)
        return false;
    stmt->bind(1, entityType).bind(2, row).bind(3, kind);
    // A handle without a client identifier logs NULL, which changesSince reports to every client,
    // as no name equals it.
    stmt->bind(4, client_.empty() ? Value() : Value(client_));
    stmt->step();
    return stmt->ok();
}

// Reference columns that point at entities new in this save take the rows those got; the
// targets are written first.
bool CalDatabase::bindRefs(const EntityPtr& e, SaveState& state,
                           std::vector<std::pair<int, Value>>& cols) {
    for (const auto& [index, target] : e->refChanges_) {
        // The row of a removed target is gone or was never written, so the column is stored as
        // NULL.
        if (target->isRemoved()) {
            cols.emplace_back(index, Value());
            continue;
        }
        if (target->isTemporary() && !writeEntity(target, state))
            return false;
        // A target written in this save has its row in the state, because its own row number is
        // updated only after the commit. Others already have a valid one.
        auto it = state.rows.find(target.get());
        cols.emplace_back(index, Value(it != state.rows.end() ? it->second : target->row()));
    }
    return true;
}

// An update of a participant or alarm logs one of its item.
static std::optional<std::pair<int, int64_t>>
loggedOwner(CalDatabase& db, const CalEntity& e, int64_t row, const std::vector<Value>& stored,
            const std::map<int, Value>& changes, int64_t pendingOwnerRow) {
    if (e.table() != TableId::Participant && e.table() != TableId::Alarm)
        return isLoggedType(e.entityType())
                   ? std::optional(std::pair<int, int64_t>(e.entityType(), row))
                   : std::nullopt;
    // The owner comes from the newest source there is: the pending reference, then a staged value,
    // then the stored column.
    int index = tableInfo(e.table()).indexOf("item_id");
    Value owner = pendingOwnerRow >= 0   ? Value(pendingOwnerRow)
                  : changes.count(index) ? changes.at(index)
                                         : stored[size_t(index)];
    if (!owner.isNumber())
        return std::nullopt;
    // Read through the open transaction, so an item changed earlier in this save is seen as it now
    // is. No item row means nothing to log.
    auto values = db.loadRow(TableId::CalendarItem, owner.asInt());
    if (!values)
        return std::nullopt;
    Value type = (*values)[size_t(tableInfo(TableId::CalendarItem).indexOf("entity_type"))];
    if (!type.isNumber())
        return std::nullopt;
    return std::pair<int, int64_t>(int(type.asInt()), owner.asInt());
}

// The placeholders follow the order of the columns, and an update has one more at the end for the
// row number. An insert with no columns needs the DEFAULT VALUES form, since SQLite takes no empty
// column list.
static std::string writeStatement(const TableInfo& info, bool insert,
                                  const std::vector<std::pair<int, Value>>& cols) {
    if (insert) {
        std::string names, marks;
        for (const auto& [index, v] : cols) {
            names += (names.empty() ? "" : ", ") + std::string(info.columns[size_t(index)].name);
            marks += marks.empty() ? "?" : ", ?";
        }
        return cols.empty() ? "INSERT INTO " + std::string(info.name) + " DEFAULT VALUES"
                            : "INSERT INTO " + std::string(info.name) + " (" + names +
                                  ") VALUES (" + marks + ")";
    }
    std::string sets;
    for (const auto& [index, v] : cols)
        sets += (sets.empty() ? "" : ", ") + std::string(info.columns[size_t(index)].name) + " = ?";
    return "UPDATE " + std::string(info.name) + " SET " + sets + " WHERE ROWID = ?";
}

const std::string& CalDatabase::writeStatementText(TableId table, bool insert,
                                                   const std::vector<std::pair<int, Value>>& cols,
                                                   SaveState& state) {
    auto& key = state.statementKey;
    // An insert into table 2 with columns 0 and 3 has the key {2, 1, 0, 3}; the update of the same
    // columns has {2, 0, 0, 3}. Column order is part of the key because it is part of the text.
    key.assign({int(table), insert ? 1 : 0});
    for (const auto& [index, v] : cols)
        key.push_back(index);
    auto known = state.statementTexts.find(key);
    if (known == state.statementTexts.end())
        known =
            state.statementTexts.emplace(key, writeStatement(tableInfo(table), insert, cols)).first;
    return known->second;
}

// Writes one entity, after the new entities it refers to, and logs the change. Returning true
// without a write means there was nothing to do: the entity is removed, already written as
// someone's target, or has no staged columns. False makes save() roll back.
bool CalDatabase::writeEntity(const EntityPtr& e, SaveState& state) {
    if (e->removed_ || state.rows.count(e.get()))
        return true;
    const auto& info = tableInfo(e->table());
    std::vector<std::pair<int, Value>> cols(e->changes_.begin(), e->changes_.end());
    if (!bindRefs(e, state, cols))
        return false;
    bool insert = e->isTemporary();
    if (!insert && cols.empty())
        return true;
    auto stmt = sql_.prepare(writeStatementText(e->table(), insert, cols, state));
    if (!stmt)
        return false;
    int n = 1;
    for (const auto& [index, v] : cols)
        stmt->bind(n++, v);
    // After the loop n is the number of the next placeholder, the one for ROWID.
    if (!insert)
        stmt->bind(n, e->row());
    stmt->step();
    if (!stmt->ok())
        return false;
    // Taken before logChange, whose own insert would change the last inserted row number.
    int64_t row = insert ? sql_.lastInsertRowId() : e->row();
    state.rows[e.get()] = row;
    state.written.push_back(e);
    if (insert)
        state.inserted.insert(e.get());
    // Settings have no change log rows. A change to one of the default columns is remembered
    // instead, for the notification save() posts after the commit.
    if (e->table() == TableId::Settings) {
        for (const auto& [index, v] : cols)
            if (info.columns[size_t(index)].name.starts_with("default_"))
                state.defaultsChanged = true;
        return true;
    }
    int64_t ownerRow = -1;
    int ownerIndex = info.indexOf("item_id");
    if (ownerIndex >= 0)
        if (auto owner = e->pendingRef(ownerIndex)) {
            if (state.inserted.count(owner.get()))
                return true; // the item's insert says it all
            // The owner may have been updated in this save or not at all; both cases give the row
            // it has in the file.
            ownerRow = state.rows.count(owner.get()) ? state.rows[owner.get()] : owner->row();
        }
    // loggedOwner falls back on the stored owner column, so the row's values must be in memory
    // before they are dereferenced.
    e->load();
    auto logged = loggedOwner(*this, *e, row, *e->loaded_, e->changes_, ownerRow);
    // One log row for each entity and save: three changed alarms of one event log a single update
    // of that event.
    if (!logged || state.logged.count(*logged))
        return true;
    state.logged.insert(*logged);
    bool ownerRecord = e->table() == TableId::Participant || e->table() == TableId::Alarm;
    // A new alarm or participant is an update of its item, not an insert, since the log names the
    // item.
    int kind = insert && !ownerRecord ? kCalChangeInserted : kCalChangeUpdated;
    return logChange(logged->first, logged->second, kind);
}

// The query must give a row number and a type. Results are added to what `out` already holds,
// which lets writeRemoval gather the items of several calendars in one list.
static bool collectRows(CalSqlite& sql, const std::string& query, int64_t key,
                        std::vector<std::pair<int64_t, int>>& out) {
    auto stmt = sql.prepare(query);
    if (!stmt)
        return false;
    stmt->bind(1, key);
    while (stmt->step())
        out.emplace_back(stmt->integer(0), int(stmt->integer(1)));
    return stmt->ok();
}

static bool runWithKey(CalSqlite& sql, const std::string& query, int64_t key) {
    auto stmt = sql.prepare(query);
    if (!stmt)
        return false;
    stmt->bind(1, key).step();
    return stmt->ok();
}

// Participants and alarms go before the item, so none is left naming a row that is gone. The first
// failure stops the chain and the caller's transaction is rolled back.
static bool deleteItemRow(CalSqlite& sql, int64_t row) {
    return runWithKey(sql, "DELETE FROM Participant WHERE item_id = ?", row) &&
           runWithKey(sql, "DELETE FROM Alarm WHERE item_id = ?", row) &&
           runWithKey(sql, "DELETE FROM CalendarItem WHERE ROWID = ?", row);
}

// Removes an entity with all that it contains: it first gathers the calendars and items affected,
// then deletes items, calendars and the store in that order, logging each one. An entity that was
// never saved has no row to delete.
bool CalDatabase::writeRemoval(const EntityPtr& e, SaveState& state) {
    if (e->isTemporary())
        return true;
    int64_t row = e->row();
    std::vector<std::pair<int64_t, int>> calendars, items;
    switch (e->table()) {
    case TableId::Store:
        // The constant 1 only fills the type place that collectRows expects; the loops below do
        // not use a calendar's type.
        if (!collectRows(sql_, "SELECT ROWID, 1 FROM Calendar WHERE store_id = ?", row, calendars))
            return false;
        break;
    case TableId::Calendar:
        calendars.emplace_back(row, kCalEntityTypeCalendar);
        break;
    case TableId::CalendarItem:
        items.emplace_back(row, e->entityType());
        break;
    case TableId::Participant:
    case TableId::Alarm: {
        const auto& info = tableInfo(e->table());
        std::vector<std::pair<int64_t, int>> owner;
        // The owning item is looked up before the delete, since the join needs the participant or
        // alarm row to find it.
        if (!collectRows(sql_,
                         "SELECT CalendarItem.ROWID, CalendarItem.entity_type FROM " +
                             std::string(info.name) +
                             " JOIN CalendarItem ON CalendarItem.ROWID = item_id WHERE " +
                             std::string(info.name) + ".ROWID = ?",
                         row, owner) ||
            !runWithKey(sql_, "DELETE FROM " + std::string(info.name) + " WHERE ROWID = ?", row))
            return false;
        // Shares the set of logged entities with writeEntity, so an item that loses two alarms and
        // changes its title in one save is logged as updated once.
        for (auto [r, t] : owner)
            if (isLoggedType(t) && state.logged.insert({t, r}).second &&
                !logChange(t, r, kCalChangeUpdated))
                return false;
        return true;
    }
    case TableId::Settings:
        return true;
    }
    for (auto [cal, type] : calendars)
        if (!collectRows(sql_, "SELECT ROWID, entity_type FROM CalendarItem WHERE calendar_id = ?",
                         cal, items))
            return false;
    for (auto [item, type] : items) {
        if (!deleteItemRow(sql_, item) || !logChange(type, item, kCalChangeDeleted))
            return false;
        // Noted so that applySaved can also retire items that went with their calendar and were
        // not marked removed themselves.
        state.deleted.emplace_back(TableId::CalendarItem, item);
    }
    for (auto [cal, type] : calendars) {
        if (!runWithKey(sql_, "DELETE FROM Calendar WHERE ROWID = ?", cal) ||
            !logChange(kCalEntityTypeCalendar, cal, kCalChangeDeleted))
            return false;
        state.deleted.emplace_back(TableId::Calendar, cal);
    }
    if (e->table() != TableId::Store)
        return true;
    state.deleted.emplace_back(TableId::Store, row);
    return runWithKey(sql_, "DELETE FROM Store WHERE ROWID = ?", row) &&
           logChange(kCalEntityTypeStore, row, kCalChangeDeleted);
}

// Brings memory in line with the file once the commit has succeeded: staged values become loaded
// ones, new entities enter the cache and deleted ones leave it. It must not run for a save that
// was rolled back, as it drops the staged changes.
void CalDatabase::applySaved(SaveState& state) {
    for (const auto& e : state.written) {
        e->row_ = state.rows[e.get()];
        if (e->loaded_) {
            for (auto& [index, v] : e->changes_)
                (*e->loaded_)[size_t(index)] = std::move(v);
            // The target's own row number is valid here: new targets were written before the
            // entities that refer to them, so this loop has already reached them.
            for (auto& [index, target] : e->refChanges_)
                (*e->loaded_)[size_t(index)] = target->isRemoved() ? Value() : Value(target->row_);
        }
        e->changes_.clear();
        e->refChanges_.clear();
        // For an inserted entity this is its first cache entry; later look-ups by row now find the
        // object the creator holds.
        cache_[{e->table(), e->row_}] = e;
    }
    // Goes over the whole dirty list, since entities that were skipped as removed or unchanged are
    // not among the written ones.
    for (const auto& e : dirty_)
        e->dirty_ = false;
    pendingChildren_.clear();
    for (const auto& key : state.deleted) {
        auto it = cache_.find(key);
        if (it == cache_.end())
            continue;
        // Someone may still hold this object after its calendar or store was deleted; the flag
        // makes it count as removed for them too.
        it->second->removed_ = true;
        cache_.erase(it);
    }
    for (const auto& e : removed_)
        if (!e->isTemporary())
            cache_.erase({e->table(), e->row()});
    dirty_.clear();
    removed_.clear();
}

// Staged properties are looked at first. A staged removal has an entry with no bytes and reads as
// absent, even though the file still has the old value.
std::optional<Value> CalDatabase::property(const std::string& name) {
    std::optional<Data> bytes;
    if (auto it = pendingProperties_.find(name); it != pendingProperties_.end()) {
        bytes = it->second;
    } else {
        auto stmt = sql_.prepare("SELECT value FROM Property WHERE name = ?");
        if (stmt && stmt->bind(1, name).step()) {
            Value stored = stmt->value(0, ColumnKind::Blob);
            if (stored.isData())
                bytes = stored.asData();
        }
    }
    if (!bytes)
        return std::nullopt;
    auto value = readBinaryPropertyList(*bytes);
    // Unreadable bytes are logged and read as absent, so callers cannot tell them from a property
    // that was never set.
    if (!value) {
        calLog().error("Calendar database: property \"%{public}s\" unreadable: %{public}s", name,
                       value.error().description());
        return std::nullopt;
    }
    return std::move(*value);
}

// Stages the property for the next save(). The value is encoded now, so one that cannot be stored
// is refused here and does not make a whole save fail; what was staged under the name before then
// stays.
bool CalDatabase::setProperty(const std::string& name, const std::optional<Value>& value) {
    if (!value) {
        pendingProperties_[name] = std::nullopt;
        return true;
    }
    auto bytes = writeBinaryPropertyList(*value);
    if (!bytes) {
        calLog().error("Calendar database: property \"%{public}s\" cannot be stored: %{public}s",
                       name, bytes.error().description());
        return false;
    }
    pendingProperties_[name] = std::move(*bytes);
    return true;
}

bool CalDatabase::writeProperties() {
    // An entry without bytes stands for a removal. The name is the first parameter in both
    // statements, so one bind serves either.
    for (const auto& [name, bytes] : pendingProperties_) {
        auto stmt =
            bytes ? sql_.prepare("INSERT OR REPLACE INTO Property (name, value) VALUES (?, ?)")
                  : sql_.prepare("DELETE FROM Property WHERE name = ?");
        if (!stmt)
            return false;
        stmt->bind(1, name);
        if (bytes)
            stmt->bind(2, Value(*bytes));
        stmt->step();
        if (!stmt->ok())
            return false;
    }
    return true;
}

// Calls nest, and only the outermost opens the snapshot. If a transaction is already running or
// BEGIN fails, reading goes on without a snapshot and nothing is remembered between look-ups.
void CalDatabase::beginReading() {
    if (readers_++ == 0 && !sql_.inTransaction())
        snapshotOpen_ = sql_.run("BEGIN");
}

// The last reader ends the snapshot; a call without a matching begin is ignored.
void CalDatabase::endReading() {
    if (readers_ > 0 && --readers_ == 0)
        leaveSnapshot();
}

void CalDatabase::leaveSnapshot() {
    if (snapshotOpen_)
        sql_.run("COMMIT");
    snapshotOpen_ = false;
    // Remembered rows and look-ups describe the snapshot that has just ended, so they go with it.
    snapshotChildren_.clear();
    snapshotLookups_.clear();
}

// Opens a fresh snapshot for readers still at work after a write. They may see different data from
// then on.
void CalDatabase::resumeSnapshot() {
    if (readers_ > 0 && !snapshotOpen_ && !sql_.inTransaction())
        snapshotOpen_ = sql_.run("BEGIN");
}

// A write is never held back by the handle's snapshot: it ends it, and a new one begins after.
struct CalDatabase::SnapshotPause {
    explicit SnapshotPause(CalDatabase& db) : db(db) { db.leaveSnapshot(); }
    // Runs on every way out of the writing method, early returns and failures included.
    ~SnapshotPause() { db.resumeSnapshot(); }
    CalDatabase& db;
};

// Writes all staged changes in one transaction, or none of them. On failure the staged changes
// stay in place, so the caller can save again or call revert().
std::optional<Error> CalDatabase::save() {
    SnapshotPause pause(*this);
    // A prepared failure is used up by one save and returned before the file is touched.
    if (injectedFailure_) {
        Error error = std::move(*injectedFailure_);
        injectedFailure_.reset();
        calLog().error("Calendar database: save failed: %{public}s", error.description());
        return error;
    }
    // With nothing staged there is no transaction and no notification, so other processes are not
    // woken for nothing.
    if (dirty_.empty() && removed_.empty() && pendingProperties_.empty())
        return std::nullopt;
    // Takes the write lock at the start, so a competing writer is met here and not halfway through
    // the work.
    if (!sql_.exec("BEGIN IMMEDIATE"))
        return Error::withDescription("CalDatabaseErrorDomain", 2, sql_.lastError());
    SaveState state;
    bool ok = true;
    // Removals first: the rows they take along are gone before new rows refer to them.
    for (size_t i = 0; ok && i < removed_.size(); ++i)
        ok = writeRemoval(removed_[i], state);
    for (size_t i = 0; ok && i < dirty_.size(); ++i)
        ok = writeEntity(dirty_[i], state);
    ok = ok && writeProperties();
    if (!ok || !sql_.exec("COMMIT")) {
        // Fetched before the rollback, which is a statement too and could replace the message.
        std::string message = sql_.lastError();
        sql_.exec("ROLLBACK");
        calLog().error("Calendar database: save failed: %{public}s", message);
        return Error::withDescription("CalDatabaseErrorDomain", 2, message);
    }
    bool defaultsChanged = state.defaultsChanged;
    applySaved(state);
    pendingProperties_.clear();
    // Posted after the commit and applySaved, so a listener that reads at once finds the new state
    // in the file and in this cache.
    notify_post(__CalDatabaseChangedNotification);
    if (defaultsChanged)
        notify_post(kCalDefaultCalendarChangedNotification);
    return std::nullopt;
}

void CalDatabase::revert() {
    for (const auto& e : dirty_)
        e->revert();
    // markRemoved left the cache entry alone, so clearing the flag is enough to make the entity
    // findable again.
    for (const auto& e : removed_)
        e->removed_ = false;
    dirty_.clear();
    removed_.clear();
    pendingChildren_.clear();
    pendingProperties_.clear();
}

// Drops staged changes and all loaded state. Later look-ups make new objects, so an entity held
// from before is no longer the one the cache gives out for its row.
void CalDatabase::reset() {
    revert();
    for (auto& [key, e] : cache_)
        e->unload();
    cache_.clear();
    snapshotChildren_.clear();
    snapshotLookups_.clear();
}

// SQLite keeps the highest number ever given out in this table, so it does not fall when
// clearChanges deletes log rows, as the largest seq in the log would. Before the first logged
// change there is no row and the answer is 0.
int64_t CalDatabase::currentSequenceNumber() {
    auto stmt = sql_.prepare("SELECT seq FROM sqlite_sequence WHERE name = 'ChangeLog'");
    return stmt && stmt->step() ? stmt->integer(0) : 0;
}

// Starts the client at the present number, so it is told only of later changes. Registering again
// replaces its row, which also lifts a purge.
int64_t CalDatabase::registerClient(const std::string& client) {
    SnapshotPause pause(*this);
    int64_t current = currentSequenceNumber();
    auto stmt = sql_.prepare("INSERT OR REPLACE INTO ChangeClient (name, registered_seq, "
                             "cleared_upto, purged) VALUES (?, ?, ?, 0)");
    if (stmt)
        stmt->bind(1, client).bind(2, current).bind(3, current).step();
    return current;
}

std::vector<std::string> CalDatabase::registeredClients() {
    std::vector<std::string> out;
    auto stmt = sql_.prepare("SELECT name FROM ChangeClient WHERE purged = 0 ORDER BY name");
    while (stmt && stmt->step())
        if (auto name = stmt->text(0))
            out.push_back(*name);
    return out;
}

// Reports what others have changed after `since`, one entry per entity, and returns the number to
// pass next time. With `truncated` set no changes are added, and the client has to read everything
// afresh.
int64_t CalDatabase::changesSince(const std::string& client, int64_t since, bool* truncated,
                                  std::vector<CalChange>* changes) {
    // One read transaction: the log and the number describe the same moment.
    CalSqlite::ReadTransaction snapshot(sql_);
    int64_t current = currentSequenceNumber();
    auto reg = sql_.prepare("SELECT cleared_upto, purged FROM ChangeClient WHERE name = ?");
    // Stays true for a client that is not registered. A purged one is cut too, as is one asking
    // from before its cleared mark: since 40 with changes cleared up to 50 could miss rows already
    // deleted.
    bool cut = true;
    if (reg && reg->bind(1, client).step())
        cut = reg->integer(1) != 0 || since < reg->integer(0);
    *truncated = cut;
    // IS NOT also lets through rows whose writer is NULL, which a plain unequal comparison would
    // drop.
    auto stmt = sql_.prepare("SELECT entity_type, row_id, change_kind FROM ChangeLog WHERE "
                             "seq > ? AND writer_client IS NOT ? ORDER BY seq");
    std::map<std::pair<int, int64_t>, size_t> seen;
    if (!cut && stmt) {
        stmt->bind(1, since).bind(2, client);
        while (stmt->step()) {
            CalChange c{int(stmt->integer(0)), stmt->integer(1), int(stmt->integer(2))};
            // Maps each entity to its place in the result; the size before push_back is the index
            // the new entry will get.
            auto [it, fresh] = seen.emplace(std::pair(c.entityType, c.row), changes->size());
            if (fresh) {
                changes->push_back(c);
                continue;
            }
            auto& earlier = (*changes)[it->second];
            // An insert followed by an update stays an insert, since the client has not seen the
            // entity yet. Otherwise the later kind wins: an update and then a delete gives a
            // delete.
            if (!(earlier.kind == kCalChangeInserted && c.kind == kCalChangeUpdated))
                earlier.kind = c.kind;
        }
    }
    return current;
}

// MAX keeps the mark from moving back when an older number is passed, which would promise the
// client rows that may be gone.
void CalDatabase::clearChanges(const std::string& client, int64_t upTo) {
    SnapshotPause pause(*this);
    auto stmt = sql_.prepare("UPDATE ChangeClient SET cleared_upto = MAX(cleared_upto, ?) "
                             "WHERE name = ?");
    if (stmt)
        stmt->bind(1, upTo).bind(2, client).step();
    // Rows every registered client has cleared are of no further use.
    auto trim = sql_.prepare("DELETE FROM ChangeLog WHERE seq <= (SELECT MIN(cleared_upto) "
                             "FROM ChangeClient WHERE purged = 0)");
    // With clients cleared up to 30 and 50, rows up to 30 go. With no active client MIN gives
    // NULL, the comparison is never true and the log is left alone.
    if (trim)
        trim->step();
}

// Marks every client but this handle's own as purged. Their marks no longer hold back the trimming
// in clearChanges, and changesSince tells them their history is cut until they register again.
void CalDatabase::purgeIdleClients() {
    SnapshotPause pause(*this);
    int64_t current = currentSequenceNumber();
    auto stmt = sql_.prepare("UPDATE ChangeClient SET purged = 1, cleared_upto = ? "
                             "WHERE name IS NOT ?");
    if (stmt)
        stmt->bind(1, current).bind(2, client_).step();
    notify_post(CalDatabaseIdleChangeTrackingClientWasPurgedNotification);
}

} // namespace platform::caldb
