/*
 * Forwards a schema's SQL and transaction calls to the ZULSQFile it was attached to; file_ is null
 * until attach runs, so that must come first.
 */
#include "calendarsync/ZULSQSchema.h"

#include "calendarsync/ZULSQFile.h"

#include <sqlite3.h>

void ZULSQSchema::attach(ZULSQFile* file, std::shared_ptr<ZULSQFile> owner) {
    file_ = file;
    owner_ = std::move(owner);
}

void ZULSQSchema::executeSql(const std::string& sql) {
    file_->executeSql(sql);
}

void ZULSQSchema::parseSqlAndRun(const std::string& sql, const RunBlock& run) {
    file_->parseSqlAndRun(sql, run);
}

void ZULSQSchema::parseMultipleSqlAndRun(const std::vector<std::string>& sql,
                                         const MultipleRunBlock& run) {
    file_->parseMultipleSqlAndRun(sql, run);
}

void ZULSQSchema::begin() {
    file_->begin();
}

void ZULSQSchema::commit() {
    file_->commit();
}

void ZULSQSchema::rollback() {
    file_->rollback();
}

// SQLite keeps this per connection, not per table, so read it before anything else inserts on the
// same file.
uint64_t ZULSQSchema::lastInsertedRowId() {
    return uint64_t(sqlite3_last_insert_rowid(file_->db()));
}
