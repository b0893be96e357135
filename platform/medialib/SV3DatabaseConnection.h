#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::medialib {

class SV3DatabaseResult;

inline constexpr const char* SV3SQLiteErrorDomain = "SV3SQLiteErrorDomain";

// How a transaction is begun: the first three only at the root (deferred, immediate,
// exclusive); a nested one needs type 3, which begins immediately at the root and is a
// savepoint below it.
enum SV3TransactionBehaviorType : int {
    SV3TransactionBehaviorDeferred = 0,
    SV3TransactionBehaviorImmediate = 1,
    SV3TransactionBehaviorExclusive = 2,
    SV3TransactionBehaviorNestable = 3,
};

// One SQLite connection to a library file, used by one holder at a time (the pool hands it
// over). Transactions nest: the root is BEGIN ... COMMIT/ROLLBACK, each level below it a
// savepoint, so rolling a level back keeps what the levels above did. A damaged file raises
// SV3DatabaseException from any call that touches it; other failures answer false and leave
// the reason in sqliteError().
class SV3DatabaseConnection : public std::enable_shared_from_this<SV3DatabaseConnection> {
public:
    using CommitBlock = std::function<void(bool committed)>;
    using Parameters = std::vector<Value>;

    // Opens (making it when absent) the file in WAL mode; a reader refuses writes.
    static std::shared_ptr<SV3DatabaseConnection> open(const std::string& path, bool writable,
                                                       Error* error);
    ~SV3DatabaseConnection();
    SV3DatabaseConnection(const SV3DatabaseConnection&) = delete;
    SV3DatabaseConnection& operator=(const SV3DatabaseConnection&) = delete;

    const std::string& databasePath() const { return path_; }
    bool isWritable() const { return writable_; }
    bool isClosed() const { return db_ == nullptr; }
    // Fixed when opened: safe to read from any thread.
    const std::string& description() const { return description_; }

    bool pushTransaction();
    bool pushTransactionUsingBehaviorType(int type);
    // Ends the innermost level: RELEASE, or ROLLBACK TO and RELEASE; COMMIT or ROLLBACK at
    // the root. A failed root COMMIT rolls back and answers false.
    bool popTransactionAndCommit(bool commit);
    // Ends every level at once.
    bool popToRootTransactionAndCommit(bool commit);
    // Pushes, runs the block, and commits when it answers true; an exception rolls back.
    bool performTransactionWithBlock(const std::function<bool()>& block);
    bool isInTransaction() const { return !levels_.empty(); }
    size_t transactionDepth() const { return levels_.size(); }

    const std::optional<Uuid>& currentTransactionID() const { return currentTransactionID_; }
    void setCurrentTransactionID(std::optional<Uuid> identifier) {
        currentTransactionID_ = identifier;
    }

    // Parameters bind in order: integers, doubles, text, data, and null as NULL. Without
    // parameters the text may hold several statements.
    bool executeUpdate(const std::string& sql, const Parameters& parameters, Error* error);
    bool executeUpdate(const std::string& sql);
    // Null when the statement does not prepare (see sqliteError()).
    std::shared_ptr<SV3DatabaseResult> executeQuery(const std::string& sql,
                                                    const Parameters& parameters = {});
    // At most `limitValue` rows, taken in ascending order of the column `limitProperty`.
    std::shared_ptr<SV3DatabaseResult> executeQuery(const std::string& sql,
                                                    const Parameters& parameters,
                                                    const std::string& limitProperty,
                                                    int64_t limitValue);

    // Rows the last finished INSERT, UPDATE or DELETE touched.
    int64_t changes() const;

    // The last failure on this connection.
    const Error& sqliteError() const { return lastError_; }

    // Runs once when the root transaction ends: true after its COMMIT, false after a
    // rollback (also of the savepoint it was enqueued in). Outside a transaction it runs at
    // once, with true.
    void enqueueBlockForTransactionCommit(CommitBlock block);

    // Closes this connection and removes the file with its "-wal" and "-shm".
    bool deleteDatabase();
    void close();

    // Check-in: rolls back whatever is still open; true when something was.
    bool rollBackOpenTransaction();
    // Level 0 off; above 0 each statement is logged with its time.
    void setProfilingLevel(int level);

    sqlite3* sqliteHandle() const { return db_; }

    // For result sets.
    void recycleStatement(const std::string& sql, sqlite3_stmt* stmt);
    void noteFailure(int rc, const std::string& sql);

private:
    struct Level {
        std::string savepoint; // empty at the root
    };
    // A prepared statement kept for its text; while handed out it stays here, marked.
    struct CachedStatement {
        sqlite3_stmt* stmt;
        bool inUse;
    };
    struct PendingBlock {
        CommitBlock block;
        size_t depth;
        bool rolledBack;
    };

    SV3DatabaseConnection(std::string path, bool writable, sqlite3* db);

    bool exec(const std::string& sql);
    // One statement through the statement cache, stepped to its end.
    bool step(const std::string& sql, const Parameters& parameters);
    sqlite3_stmt* prepare(const std::string& sql, const Parameters& parameters);
    bool bind(sqlite3_stmt* stmt, const Parameters& parameters);
    bool endRoot(bool commit);
    void runPendingBlocks(bool committed);

    std::string path_;
    bool writable_;
    sqlite3* db_;
    std::string description_;
    std::vector<Level> levels_;
    std::vector<PendingBlock> pending_;
    std::optional<Uuid> currentTransactionID_;
    Error lastError_;
    std::unordered_map<std::string, CachedStatement> statements_;
    int profilingLevel_ = 0;
};

} // namespace platform::medialib
