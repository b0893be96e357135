/*
 * Declares the typed access to one SQLite statement: bind the parameters from left to right, call
 * step(), then fetch the row's columns from left to right.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3_stmt;

// A prepared statement with a bind cursor (next parameter) and a fetch cursor (next column).
// Owns its handle and finalizes it when destroyed.
class ZULSQStatement {
public:
    ZULSQStatement() = default;
    explicit ZULSQStatement(sqlite3_stmt* parsed) { setParsed(parsed); }
    ~ZULSQStatement();
    // A copy would finalize the same handle a second time.
    ZULSQStatement(const ZULSQStatement&) = delete;
    ZULSQStatement& operator=(const ZULSQStatement&) = delete;

    void setParsed(sqlite3_stmt* parsed);
    // Lent only: the handle is still finalized by this object.
    sqlite3_stmt* parsed() const { return parsed_; }

    bool bindInteger(int32_t value);
    bool bindUint64(uint64_t value);
    bool bindString(const std::optional<std::string>& value);
    bool bindDouble(double value);
    bool bindBlob(const std::vector<uint8_t>& value);

    int step();

    int32_t fetchInteger();
    uint64_t fetchUint64();
    std::optional<std::string> fetchString();
    double fetchDouble();
    std::optional<std::vector<uint8_t>> fetchBlob();

    // Moves the position only. Bound values stay, and sqlite3_reset, which SQLite needs before a
    // stepped statement is bound again, is left to the caller.
    void resetBindCursor() { bindPosition_ = 0; }
    void resetFetchCursor() { fetchPosition_ = 0; }

    int32_t bindCount() const { return bindCount_; }
    int32_t columnCount() const { return columnCount_; }

private:
    int nextBindIndex();
    int nextFetchColumn();

    sqlite3_stmt* parsed_ = nullptr;
    int32_t bindPosition_ = 0;
    int32_t fetchPosition_ = 0;
    int32_t columnCount_ = 0;
    int32_t bindCount_ = 0;
};
