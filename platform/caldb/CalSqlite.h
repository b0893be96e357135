#pragma once

#include "platform/caldb/CalSchema.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::caldb {

// One SQLite connection with a bounded cache of prepared statements. Values are always
// bound; a statement is reset and its bindings cleared when handed out again.
class CalSqlite {
public:
    // Many reads as one snapshot, and one set of locks instead of one a statement; nothing when
    // a transaction is open already.
    class ReadTransaction {
    public:
        explicit ReadTransaction(CalSqlite& sql);
        ~ReadTransaction();
        ReadTransaction(const ReadTransaction&) = delete;
        ReadTransaction& operator=(const ReadTransaction&) = delete;

    private:
        CalSqlite& sql_;
        bool began_ = false;
    };

    // A prepared statement; finalized when the cache and every user have let go of it.
    struct Prepared {
        explicit Prepared(sqlite3_stmt* s) : stmt(s) {}
        ~Prepared();
        sqlite3_stmt* stmt;
        bool busy = false;
    };

    class Statement {
    public:
        explicit Statement(std::shared_ptr<Prepared> prepared);
        // Reset at once: a cached statement left on a row would hold its read snapshot open.
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        Statement& bind(int index, const Value& v);
        // True for a row; false when done (see ok()).
        bool step();
        bool ok() const { return ok_; }
        bool isNull(int column) const;
        int64_t integer(int column) const;
        double real(int column) const;
        std::optional<std::string> text(int column) const;
        // A column read as the schema's kind says (NULL stays Null).
        Value value(int column, ColumnKind kind) const;

    private:
        std::shared_ptr<Prepared> prepared_;
        sqlite3_stmt* stmt_;
        bool ok_ = true;
    };

    CalSqlite() = default;
    ~CalSqlite();
    CalSqlite(const CalSqlite&) = delete;
    CalSqlite& operator=(const CalSqlite&) = delete;

    // Opens (and with `create` makes) the file in WAL mode with the schema in place.
    bool open(const std::string& path, bool create, Error* error);
    // A prepared statement from the cache (a fresh one while the cached one is in use); null
    // (logged) when the SQL does not prepare.
    std::unique_ptr<Statement> prepare(const std::string& sql);
    bool exec(const char* sql);
    // One statement without results through the cache: for the transaction statements a
    // batch of lookups runs once per item, which exec would compile every time.
    bool run(const std::string& sql);
    int64_t lastInsertRowId() const;
    bool inTransaction() const;
    int changes() const;
    std::string lastError() const;

    void setCacheLimit(size_t limit) { limit_ = limit; }
    void flushCache();

private:
    bool hasColumn(std::string_view table, std::string_view column);
    bool addColumnIfMissing(const ColumnUpgrade& upgrade);

    sqlite3* db_ = nullptr;
    // Hashed: the texts share long beginnings, which an ordered map compares again and again.
    std::unordered_map<std::string, std::shared_ptr<Prepared>> cache_;
    size_t limit_ = 100;
};

} // namespace platform::caldb
