/*
 * Steps a prepared statement and converts its columns to the platform's value types.
 * SV3DatabaseResult owns the loop and hands its block an SV3DatabaseRow, a thin view of the same
 * statement, so a row's contents change with each step. When the result is destroyed, the
 * statement goes back to its connection.
 */
#include "platform/medialib/SV3DatabaseResult.h"

#include "platform/medialib/SV3DatabaseConnection.h"

#include <sqlite3.h>

namespace platform::medialib {

int SV3DatabaseRow::columnCount() const {
    return sqlite3_column_count(stmt_);
}

bool SV3DatabaseRow::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// SQLite converts as it reads, so a null column gives 0 here; isNull tells the two apart.
int64_t SV3DatabaseRow::int64ForColumn(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double SV3DatabaseRow::doubleForColumn(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string SV3DatabaseRow::stringForColumn(int column) const {
    // The text is fetched before its byte count, because fetching may convert the value to UTF-8
    // and change the count. Using the count keeps embedded zero bytes.
    const auto* text = sqlite3_column_text(stmt_, column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       size_t(sqlite3_column_bytes(stmt_, column)));
}

Data SV3DatabaseRow::dataForColumn(int column) const {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
    // SQLite returns no pointer for an empty blob as well as for null, so both give empty Data.
    if (!bytes)
        return {};
    return Data(bytes, bytes + sqlite3_column_bytes(stmt_, column));
}

Value SV3DatabaseRow::valueForColumn(int column) const {
    // The type is asked for before any accessor runs, since a conversion can make it undefined.
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return Value(static_cast<long long>(int64ForColumn(column)));
    case SQLITE_FLOAT:
        return Value(doubleForColumn(column));
    case SQLITE_TEXT:
        return Value(stringForColumn(column));
    case SQLITE_BLOB:
        return Value(dataForColumn(column));
    default:
        return Value();
    }
}

Array SV3DatabaseRow::arrayRepresentation() const {
    Array row;
    const int n = columnCount();
    row.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        row.push_back(valueForColumn(i));
    return row;
}

SV3DatabaseResult::SV3DatabaseResult(std::shared_ptr<SV3DatabaseConnection> connection,
                                     std::string sql, sqlite3_stmt* stmt)
    : connection_(std::move(connection)), sql_(std::move(sql)), stmt_(stmt) {}

SV3DatabaseResult::~SV3DatabaseResult() {
    connection_->recycleStatement(sql_, stmt_);
}

bool SV3DatabaseResult::enumerateRowsWithBlock(const RowBlock& block) {
    // Resetting rewinds to the first row and keeps the bound parameters, so a result can be
    // enumerated again.
    sqlite3_reset(stmt_);
    SV3DatabaseRow row(stmt_);
    bool stop = false;
    for (size_t index = 0; !stop; ++index) {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            // The statement is reset before the failure is noted, because noteFailure may throw
            // for a damaged file.
            sqlite3_reset(stmt_);
            connection_->noteFailure(rc, sql_);
            return false;
        }
        block(row, index, &stop);
    }
    sqlite3_reset(stmt_);
    return true;
}

Array SV3DatabaseResult::arrayRepresentation() {
    Array rows;
    enumerateRowsWithBlock([&rows](const SV3DatabaseRow& row, size_t, bool*) {
        rows.push_back(Value(row.arrayRepresentation()));
    });
    return rows;
}

} // namespace platform::medialib
