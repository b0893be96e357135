#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct sqlite3_stmt;

namespace platform::medialib {

class SV3DatabaseConnection;

// One row while a result is enumerated; valid only inside the block.
class SV3DatabaseRow {
public:
    explicit SV3DatabaseRow(sqlite3_stmt* stmt) : stmt_(stmt) {}

    int columnCount() const;
    bool isNull(int column) const;
    int64_t int64ForColumn(int column) const;
    double doubleForColumn(int column) const;
    std::string stringForColumn(int column) const;
    Data dataForColumn(int column) const;
    // Integer, double, text, blob or null, as stored.
    Value valueForColumn(int column) const;
    Array arrayRepresentation() const;

private:
    sqlite3_stmt* stmt_;
};

// The rows of one query, stepped as they are enumerated. It keeps its connection open, but
// must be enumerated by the connection's holder, like any other use of the connection.
class SV3DatabaseResult {
public:
    using RowBlock = std::function<void(const SV3DatabaseRow& row, size_t index, bool* stop)>;

    SV3DatabaseResult(std::shared_ptr<SV3DatabaseConnection> connection, std::string sql,
                      sqlite3_stmt* stmt);
    ~SV3DatabaseResult();
    SV3DatabaseResult(const SV3DatabaseResult&) = delete;
    SV3DatabaseResult& operator=(const SV3DatabaseResult&) = delete;

    // From the first row each time. False when stepping failed (the connection's sqliteError
    // says why); a damaged file raises SV3DatabaseException.
    bool enumerateRowsWithBlock(const RowBlock& block);
    // Every row's arrayRepresentation.
    Array arrayRepresentation();

private:
    std::shared_ptr<SV3DatabaseConnection> connection_;
    std::string sql_;
    sqlite3_stmt* stmt_;
};

} // namespace platform::medialib
