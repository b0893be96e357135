/*
 * Walks a prepared statement with two cursors: a bind call fills the next parameter and a fetch
 * call reads the next column, so calls must follow the order of the SQL. step() rewinds the fetch
 * cursor for the new row, while the bind cursor goes back only through resetBindCursor or
 * setParsed. Running past either end throws ZULSQException, whereas a bind that SQLite refuses
 * returns false.
 */
#include "calendarsync/ZULSQStatement.h"

#include "calendarsync/ZULSQException.h"

#include <sqlite3.h>

ZULSQStatement::~ZULSQStatement() {
    sqlite3_finalize(parsed_);
}

// Passing the handle already held keeps it and rewinds both cursors; a different one finalizes the
// old. Null sets both counts to 0, so a later bind or fetch throws.
void ZULSQStatement::setParsed(sqlite3_stmt* parsed) {
    if (parsed_ && parsed_ != parsed)
        sqlite3_finalize(parsed_);
    parsed_ = parsed;
    columnCount_ = parsed ? sqlite3_column_count(parsed) : 0;
    bindCount_ = parsed ? sqlite3_bind_parameter_count(parsed) : 0;
    bindPosition_ = 0;
    fetchPosition_ = 0;
}

int ZULSQStatement::nextBindIndex() {
    if (bindPosition_ >= bindCount_)
        throw ZULSQException("SQLBindError", "Index out of bounds");
    // SQLite numbers parameters from 1: with two of them this gives 1, then 2, then throws.
    return ++bindPosition_;
}

int ZULSQStatement::nextFetchColumn() {
    if (fetchPosition_ >= columnCount_)
        throw ZULSQException("SQLFetchError", "Column out of bounds");
    // Columns count from 0, hence the post-increment: two columns give 0, then 1.
    return fetchPosition_++;
}

bool ZULSQStatement::bindInteger(int32_t value) {
    return sqlite3_bind_int64(parsed_, nextBindIndex(), value) == SQLITE_OK;
}

bool ZULSQStatement::bindUint64(uint64_t value) {
    // SQLite integers are signed, so UINT64_MAX is stored as -1; fetchUint64 casts it back.
    return sqlite3_bind_int64(parsed_, nextBindIndex(), sqlite3_int64(value)) == SQLITE_OK;
}

bool ZULSQStatement::bindString(const std::optional<std::string>& value) {
    int index = nextBindIndex();
    if (!value)
        return sqlite3_bind_null(parsed_, index) == SQLITE_OK;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may die before step().
    return sqlite3_bind_text64(parsed_, index, value->data(), value->size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8) == SQLITE_OK;
}

bool ZULSQStatement::bindDouble(double value) {
    return sqlite3_bind_double(parsed_, nextBindIndex(), value) == SQLITE_OK;
}

bool ZULSQStatement::bindBlob(const std::vector<uint8_t>& value) {
    int index = nextBindIndex();
    // An empty blob still binds as a (zero-length) blob, not NULL.
    return sqlite3_bind_blob64(parsed_, index, value.empty() ? "" : (const void*)value.data(),
                               value.size(), SQLITE_TRANSIENT) == SQLITE_OK;
}

int ZULSQStatement::step() {
    resetFetchCursor();
    return sqlite3_step(parsed_);
}

int32_t ZULSQStatement::fetchInteger() {
    return int32_t(uint32_t(sqlite3_column_int64(parsed_, nextFetchColumn())));
}

uint64_t ZULSQStatement::fetchUint64() {
    return uint64_t(sqlite3_column_int64(parsed_, nextFetchColumn()));
}

std::optional<std::string> ZULSQStatement::fetchString() {
    int column = nextFetchColumn();
    auto text = sqlite3_column_text(parsed_, column);
    if (!text)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(parsed_, column));
}

double ZULSQStatement::fetchDouble() {
    return sqlite3_column_double(parsed_, nextFetchColumn());
}

std::optional<std::vector<uint8_t>> ZULSQStatement::fetchBlob() {
    int column = nextFetchColumn();
    // Checked before reading, since sqlite3_column_blob gives a null pointer for a zero-length
    // blob as well as for NULL.
    if (sqlite3_column_type(parsed_, column) == SQLITE_NULL)
        return std::nullopt;
    auto bytes = static_cast<const uint8_t*>(sqlite3_column_blob(parsed_, column));
    int size = sqlite3_column_bytes(parsed_, column);
    if (!bytes)
        return std::vector<uint8_t>{};
    return std::vector<uint8_t>(bytes, bytes + size);
}
