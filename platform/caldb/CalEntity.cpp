/*
 * Layers unsaved edits over a row loaded on first need. set() and setRef() keep a column's edit in
 * either changes_ or, for an unsaved target, refChanges_, and get() checks both before the stored
 * values. Each edit also queues the entity through markDirty().
 */
#include "platform/caldb/CalEntity.h"

#include "platform/caldb/CalDatabase.h"

namespace platform::caldb {

CalEntity::CalEntity(std::weak_ptr<CalDatabase> db, TableId table, int entityType, int64_t row,
                     int64_t temporaryNumber)
    : db_(std::move(db)), table_(table), entityType_(entityType), row_(row),
      temporaryNumber_(temporaryNumber) {}

void CalEntity::load() {
    if (loaded_)
        return;
    const auto& info = tableInfo(table_);
    auto db = database();
    std::optional<std::vector<Value>> row;
    if (db && !isTemporary())
        row = db->loadRow(table_, row_);
    // Without a row to read, each column gets an empty Value, so later reads don't query again.
    loaded_ = row ? std::move(*row) : std::vector<Value>(info.columns.size());
}

Value CalEntity::get(int column) {
    if (column < 0)
        return Value();
    if (auto it = changes_.find(column); it != changes_.end())
        return it->second;
    // The new target has no ROWID yet; falling through would return the replaced reference.
    if (refChanges_.count(column))
        return Value();
    load();
    return size_t(column) < loaded_->size() ? (*loaded_)[size_t(column)] : Value();
}

std::shared_ptr<CalEntity> CalEntity::pendingRef(int column) const {
    auto it = refChanges_.find(column);
    return it == refChanges_.end() ? nullptr : it->second;
}

void CalEntity::set(int column, Value value) {
    if (column < 0)
        return;
    refChanges_.erase(column);
    changes_[column] = std::move(value);
    if (auto db = database())
        db->markDirty(shared_from_this());
}

void CalEntity::setRef(int column, const std::shared_ptr<CalEntity>& target) {
    auto db = database();
    // A target saved as row 7 becomes the plain value 7; null becomes an empty Value.
    if (!target || !target->isTemporary()) {
        set(column, target ? Value(target->row()) : Value());
    } else {
        changes_.erase(column);
        refChanges_[column] = target;
        if (db)
            db->markDirty(shared_from_this());
    }
    if (db)
        db->notePendingRef(shared_from_this(), column, target);
}

// loaded_ stays, so get() falls back to the stored values without another read.
void CalEntity::revert() {
    changes_.clear();
    refChanges_.clear();
    dirty_ = false;
    removed_ = false;
}

} // namespace platform::caldb
