#pragma once

#include "platform/caldb/CalSchema.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform::caldb {

class CalDatabase;

// One row of the calendar file as a handle: stores, calendars, events, tasks, participants,
// alarms and the settings row. Its values load on first read; changes wait in the entity
// until the database saves. A new entity has no row (-1) and a temporary number until then.
// Every method runs under the owning database's lock.
class CalEntity : public std::enable_shared_from_this<CalEntity> {
public:
    CalEntity(std::weak_ptr<CalDatabase> db, TableId table, int entityType, int64_t row,
              int64_t temporaryNumber);

    TableId table() const { return table_; }
    int entityType() const { return entityType_; }
    int64_t row() const { return row_; }
    bool isTemporary() const { return row_ < 0; }
    int64_t temporaryNumber() const { return temporaryNumber_; }
    bool isRemoved() const { return removed_; }
    std::shared_ptr<CalDatabase> database() const { return db_.lock(); }

    // The pending value, else the stored one.
    Value get(int column);
    // For a reference column: the unsaved entity it points at, if any.
    std::shared_ptr<CalEntity> pendingRef(int column) const;
    void set(int column, Value value);
    void setRef(int column, const std::shared_ptr<CalEntity>& target);

    void unload() { loaded_.reset(); }
    void revert();

private:
    friend class CalDatabase;
    void load();
    bool hasChanges() const { return !changes_.empty() || !refChanges_.empty(); }

    std::weak_ptr<CalDatabase> db_;
    TableId table_;
    int entityType_;
    int64_t row_;
    int64_t temporaryNumber_;
    std::optional<std::vector<Value>> loaded_;
    std::map<int, Value> changes_;
    std::map<int, std::shared_ptr<CalEntity>> refChanges_;
    bool dirty_ = false;
    bool removed_ = false;
};

} // namespace platform::caldb
