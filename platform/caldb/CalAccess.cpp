/*
 * Reads and stages single columns of an entity under the lock of its database. The typed readers
 * go through valueOf and the typed writers through setValue, which lock, turn a column name into
 * an index and call the entity's get or set; the readers then check the kind of value that came
 * back. References take a path of their own, since a target may be a new entity with no row number
 * yet: refOf looks for a pending target before the stored row number, and setRefOf stages the
 * target object itself.
 */
#include "platform/caldb/CalAccess.h"

#include "platform/caldb/CalLog.h"

namespace platform::caldb {

// Keeps a shared pointer to the database as well as the lock, so the mutex cannot be destroyed
// while it is held. The lock is declared after the pointer in the class and so is released first.
EntityLock::EntityLock(const std::shared_ptr<CalEntity>& e) {
    if (!e)
        return;
    db_ = e->database();
    if (db_)
        lock_ = std::unique_lock(db_->mutex());
}

// The table is compared first because an index found in one table would name an unrelated column
// in another.
static int columnOf(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column) {
    if (e->table() != table)
        return -1;
    return tableInfo(table).indexOf(column);
}

Value valueOf(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column) {
    EntityLock lock(e);
    if (!lock)
        return Value();
    return e->get(columnOf(e, table, column));
}

void setValue(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column,
              Value v) {
    // A removed entity takes no more changes, though valueOf still reads it.
    EntityLock lock(e);
    if (!lock || e->isRemoved())
        return;
    e->set(columnOf(e, table, column), std::move(v));
}

std::optional<std::string> textOf(const std::shared_ptr<CalEntity>& e, TableId table,
                                  std::string_view column) {
    Value v = valueOf(e, table, column);
    if (v.isString())
        return v.asString();
    return std::nullopt;
}

bool boolOf(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column) {
    Value v = valueOf(e, table, column);
    return v.isNumber() && v.asInt() != 0;
}

int intOf(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column) {
    Value v = valueOf(e, table, column);
    return v.isNumber() ? int(v.asInt()) : 0;
}

std::optional<int32_t> optIntOf(const std::shared_ptr<CalEntity>& e, TableId table,
                                std::string_view column) {
    Value v = valueOf(e, table, column);
    if (!v.isNumber())
        return std::nullopt;
    // Keeps the low 32 bits, so a column holding 4294967295 comes back as -1.
    return int32_t(uint32_t(v.asInt()));
}

std::optional<double> optRealOf(const std::shared_ptr<CalEntity>& e, TableId table,
                                std::string_view column) {
    Value v = valueOf(e, table, column);
    if (!v.isNumber())
        return std::nullopt;
    return v.asDouble();
}

std::optional<Data> blobOf(const std::shared_ptr<CalEntity>& e, TableId table,
                           std::string_view column) {
    Value v = valueOf(e, table, column);
    if (v.isData())
        return v.asData();
    return std::nullopt;
}

void setText(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column,
             const std::optional<std::string>& v) {
    setValue(e, table, column, v ? Value(*v) : Value());
}

void setBool(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column, bool v) {
    setValue(e, table, column, Value(v));
}

void setInt(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column, int v) {
    setValue(e, table, column, Value(v));
}

void setOptInt(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column,
               std::optional<int32_t> v) {
    setValue(e, table, column, v ? Value(int(*v)) : Value());
}

void setOptReal(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column,
                std::optional<double> v) {
    setValue(e, table, column, v ? Value(*v) : Value());
}

void setBlob(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column,
             const std::optional<Data>& v) {
    setValue(e, table, column, v ? Value(*v) : Value());
}

std::shared_ptr<CalEntity> refOf(const std::shared_ptr<CalEntity>& e, TableId table,
                                 std::string_view column, TableId target, int targetType) {
    EntityLock lock(e);
    int index = lock ? columnOf(e, table, column) : -1;
    if (index < 0)
        return nullptr;
    // A pending target wins over the stored number. When that target has been removed the
    // reference reads as null and does not fall back to the row it pointed at before.
    if (auto pending = e->pendingRef(index))
        return pending->isRemoved() ? nullptr : pending;
    Value v = e->get(index);
    if (!v.isNumber())
        return nullptr;
    // The lock taken above is still held here, so the look-up and the reading of the column see
    // the same state.
    auto found = lock.db()->entity(target, targetType, v.asInt());
    if (!found)
        calLog().error("Calendar database: %{public}s %lld points at a missing %{public}s %lld",
                       std::string(tableInfo(table).name), (long long)e->row(),
                       std::string(tableInfo(target).name), (long long)v.asInt());
    return found;
}

void setRefOf(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column,
              const std::shared_ptr<CalEntity>& target) {
    EntityLock lock(e);
    int index = lock ? columnOf(e, table, column) : -1;
    if (index < 0 || e->isRemoved())
        return;
    e->setRef(index, target);
}

} // namespace platform::caldb
