#pragma once

#include "platform/caldb/CalEntity.h"
#include "platform/caldb/CalSqlite.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace platform::caldb {

// The client identifier this process last set on a handle (the framework's store saves
// under it); empty before any.
std::string processClientIdentifier();
void setProcessClientIdentifier(const std::string& client);

// A change of one record as the change log keeps it.
struct CalChange {
    int entityType;
    int64_t row;
    int kind; // 1 inserted, 2 updated, 4 deleted
};

// One open handle on the calendar file: its connection, the entities it has loaded (one object
// a row), the changes waiting for the next save and the client identifier its saves are
// logged under. The C functions lock mutex() around every call.
class CalDatabase : public std::enable_shared_from_this<CalDatabase> {
public:
    using EntityPtr = std::shared_ptr<CalEntity>;

    // Null (logged) when the file cannot be opened or is not a database.
    static std::shared_ptr<CalDatabase> open(const std::string& path, bool create, Error* error);

    std::recursive_mutex& mutex() { return mutex_; }
    CalSqlite& sql() { return sql_; }
    const std::string& clientIdentifier() const { return client_; }
    void setClientIdentifier(std::string client) { client_ = std::move(client); }

    // The loaded entity of a row, else a new one; null when the row is gone (or removed and
    // not yet saved).
    EntityPtr entity(TableId table, int entityType, int64_t row);
    EntityPtr create(TableId table, int entityType);
    EntityPtr settings();
    // The entities whose `column` points at `owner`: saved rows (unless moved or removed
    // since) and new ones; of `entityType` for items (101 for both).
    std::vector<EntityPtr> children(TableId table, int entityType, std::string_view column,
                                    const EntityPtr& owner);
    // What children() would count, without loading rows not loaded yet: such a row is as
    // stored, so only its type can leave it out.
    size_t countChildren(TableId table, int entityType, std::string_view column,
                         const EntityPtr& owner);
    std::optional<std::vector<Value>> loadRow(TableId table, int64_t row);
    // Loads the rows not loaded yet a chunk a statement, instead of a statement a row, so that
    // entity() finds them; a row gone or of an unknown type is left out.
    void loadRows(TableId table, int entityType, const std::vector<int64_t>& rows);
    // Within a snapshot, reads the saved rows whose `column` points at each of `owners`, a
    // chunk of owners a statement, so that children() then reads nothing for them.
    void loadChildRows(TableId table, int entityType, std::string_view column,
                       const std::vector<int64_t>& owners);
    // The ROWIDs the query `sql` finds for one text argument; within a snapshot it runs once
    // for each argument, as children() does.
    std::vector<int64_t> lookUpRows(const std::string& sql, const std::string& argument);
    // Whether reads run in the snapshot beginReading() began.
    bool inSnapshot() const { return snapshotOpen_; }

    void markDirty(const EntityPtr& e);
    // Remembers that `child`'s reference column now points at `owner`, so that children()
    // finds unsaved references without walking every pending change.
    void notePendingRef(const EntityPtr& child, int column, const EntityPtr& owner);
    void markRemoved(const EntityPtr& e);

    // A named value of the whole file (none when unset or unreadable), and its change, which
    // waits for the next save like the entities' (none clears it). False when the value
    // cannot be stored.
    std::optional<Value> property(const std::string& name);
    bool setProperty(const std::string& name, const std::optional<Value>& value);

    // Reads from here to the matching endReading() as one snapshot of the file, taking the
    // file's read lock once instead of once a statement. Nests; a write through this handle
    // (a save, the change-log cursor) ends the snapshot first, so it is never held back, and
    // a new snapshot begins after it.
    void beginReading();
    void endReading();

    // Writes every pending change in one transaction; the error, or none.
    std::optional<Error> save();
    void revert();
    void reset();
    void failNextSave(Error error) { injectedFailure_ = std::move(error); }

    // Change tracking.
    int64_t currentSequenceNumber();
    int64_t registerClient(const std::string& client);
    std::vector<std::string> registeredClients();
    // Changes after `since` written by other clients, one a record (the last kind wins, an
    // insert later updated stays an insert).
    int64_t changesSince(const std::string& client, int64_t since, bool* truncated,
                         std::vector<CalChange>* changes);
    void clearChanges(const std::string& client, int64_t upTo);
    void purgeIdleClients();

private:
    CalDatabase() = default;
    struct SaveState;
    // A cached entity as a lookup of that type sees it; null when removed or of another type.
    static EntityPtr cachedEntity(const EntityPtr& e, TableId table, int entityType);
    // The entity of a row read from the file, cached; null (logged) for a row of an unknown type.
    EntityPtr adopt(TableId table, int entityType, int64_t row, std::vector<Value> values);
    bool writeEntity(const EntityPtr& e, SaveState& state);
    // The INSERT or UPDATE text of these columns, made once a save.
    static const std::string& writeStatementText(TableId table, bool insert,
                                                 const std::vector<std::pair<int, Value>>& cols,
                                                 SaveState& state);
    bool writeRemoval(const EntityPtr& e, SaveState& state);
    bool bindRefs(const EntityPtr& e, SaveState& state, std::vector<std::pair<int, Value>>& cols);
    bool logChange(int entityType, int64_t row, int kind);
    bool ensureSettingsRow();
    bool writeProperties();
    void applySaved(SaveState& state);
    struct SnapshotPause;
    void leaveSnapshot();
    void resumeSnapshot();
    // The statement reading whole rows of `table` by ROWID (keyColumn < 0) or by the column.
    const std::string& rowQuery(TableId table, int keyColumn);
    // The statement reading whole rows of `table` for kRowsAtOnce ROWIDs (keyColumn < 0) or
    // values of the column.
    const std::string& rowsQuery(TableId table, int keyColumn);
    using ChildRows = std::vector<std::pair<int64_t, std::optional<std::vector<Value>>>>;
    // The saved rows whose column `index` points at `ownerRow`, in ROWID order, with the values
    // of those not loaded yet.
    ChildRows savedChildRows(TableId table, int index, int64_t ownerRow);
    static constexpr size_t kRowsAtOnce = 128;

    std::recursive_mutex mutex_;
    CalSqlite sql_;
    std::string client_;
    std::map<std::pair<TableId, int64_t>, EntityPtr> cache_;
    std::vector<EntityPtr> dirty_;
    std::vector<EntityPtr> removed_;
    // The unsaved references to each owner, by table and column: every read of an item's
    // participants before its first save looks here.
    using PendingKey = std::tuple<TableId, int, const CalEntity*>;
    struct PendingKeyHash {
        size_t operator()(const PendingKey& key) const;
    };
    std::unordered_map<PendingKey, std::vector<EntityPtr>, PendingKeyHash> pendingChildren_;
    static constexpr size_t kFewChildren = 16;
    int64_t nextTemporary_ = 1;
    std::optional<Error> injectedFailure_;
    std::map<std::string, std::optional<Data>> pendingProperties_; // encoded; none: cleared
    std::map<std::pair<TableId, int>, std::string> rowQueries_;
    std::map<std::pair<TableId, int>, std::string> rowsQueries_;
    // What savedChildRows() read in the open snapshot, which nothing but a save of this handle
    // (it ends the snapshot) can change. By table, column and owner row.
    std::map<std::tuple<TableId, int, int64_t>, std::vector<int64_t>> snapshotChildren_;
    // By statement text, then argument: a batch asks one text with thousands of identifiers,
    // and a tree keyed by both compared and copied the whole text at every step.
    std::map<std::string, std::unordered_map<std::string, std::vector<int64_t>>> snapshotLookups_;
    int readers_ = 0;
    bool snapshotOpen_ = false; // the read transaction beginReading() began
};

} // namespace platform::caldb
