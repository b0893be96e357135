#pragma once

#include "platform/caldb/CalDatabase.h"
#include "platform/caldb/CalEntity.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The engine under the generated getters and setters: lock the entity's database, find the
// column, read or stage the value. A null entity, one of another table or one whose database
// is gone reads as empty and ignores writes.
namespace platform::caldb {

class EntityLock {
public:
    explicit EntityLock(const std::shared_ptr<CalEntity>& e);
    explicit operator bool() const { return db_ != nullptr; }
    const std::shared_ptr<CalDatabase>& db() const { return db_; }

private:
    std::shared_ptr<CalDatabase> db_;
    std::unique_lock<std::recursive_mutex> lock_;
};

// Holds the database's lock for its scope; false for a null database.
class DatabaseLock {
public:
    explicit DatabaseLock(const std::shared_ptr<CalDatabase>& db) : db_(db) {
        if (db_)
            lock_ = std::unique_lock(db_->mutex());
    }
    explicit operator bool() const { return db_ != nullptr; }

private:
    const std::shared_ptr<CalDatabase>& db_;
    std::unique_lock<std::recursive_mutex> lock_;
};

Value valueOf(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column);
void setValue(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column,
              Value v);

std::optional<std::string> textOf(const std::shared_ptr<CalEntity>& e, TableId table,
                                  std::string_view column);
bool boolOf(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column);
int intOf(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column);
std::optional<int32_t> optIntOf(const std::shared_ptr<CalEntity>& e, TableId table,
                                std::string_view column);
std::optional<double> optRealOf(const std::shared_ptr<CalEntity>& e, TableId table,
                                std::string_view column);
std::optional<Data> blobOf(const std::shared_ptr<CalEntity>& e, TableId table,
                           std::string_view column);

void setText(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column,
             const std::optional<std::string>& v);
void setBool(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column, bool v);
void setInt(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column, int v);
void setOptInt(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column,
               std::optional<int32_t> v);
void setOptReal(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column,
                std::optional<double> v);
void setBlob(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column,
             const std::optional<Data>& v);

// The entity a reference column points at (pending or stored), or null; a stored reference
// to a missing row is logged.
std::shared_ptr<CalEntity> refOf(const std::shared_ptr<CalEntity>& e, TableId table,
                                 std::string_view column, TableId target, int targetType);
void setRefOf(const std::shared_ptr<CalEntity>& e, TableId table, std::string_view column,
              const std::shared_ptr<CalEntity>& target);

} // namespace platform::caldb
