#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

// "PRV.db": the one connection of the daemon, opened by the first statement, created or
// migrated to schema 9, and closed by any failing statement. Every statement runs on the
// database queue and binds each value it is given.
namespace grantd {

inline constexpr int kPRVSchemaVersion = 9;

class PRVDatabase {
public:
    using BindBlock = std::function<void(sqlite3_stmt*)>;
    using StepBlock = std::function<void(sqlite3_stmt*)>;
    using TransactionBlock = std::function<int()>;
    using Notifier = std::function<void()>;

    // `directory` holds PRV.db; `accessChanged` posts the access-changed notification.
    PRVDatabase(std::string directory, std::shared_ptr<platform::dispatch::Queue> queue,
                Notifier accessChanged);
    ~PRVDatabase();
    PRVDatabase(const PRVDatabase&) = delete;
    PRVDatabase& operator=(const PRVDatabase&) = delete;

    // "$HOME/Library/PRV"; ends the process when HOME is not set.
    static std::string copy_db_directory();

    // 0 on success, 1 on failure. `onQueue` 1: the caller already runs on the database queue
    // (a caller that does runs there whatever it says). Only the first statement of `sql` runs.
    int db_eval(const char* sql, const BindBlock& bind, const StepBlock& step, int onQueue);
    // The block on the database queue, every statement in it reading one snapshot: one hop
    // and one read transaction for all of them. The block's result, or 1 when the read could
    // not begin. It must not write, nor open a transaction of its own.
    int db_read(const TransactionBlock& block);
    // BEGIN, the block (0 on success), END; a failing block's work is rolled back.
    int db_transaction(const TransactionBlock& block);
    void db_error(bool fatal, int line);

    int set_service_override(const char* service, bool set);

    // Run before a fatal error ends the process, for at most `bound`: it runs on another
    // thread, so a queue that waits on the database cannot hold the end up for ever.
    void setWillShutdown(Notifier willShutdown, platform::Clock::Duration bound);

    // Binds for bind blocks: a failing bind is fatal.
    void bindText(sqlite3_stmt* statement, int index, const std::string& text);
    void bindInt(sqlite3_stmt* statement, int index, int value);
    void bindInt64(sqlite3_stmt* statement, int index, int64_t value);
    void bindNull(sqlite3_stmt* statement, int index);

    // Shutdown: closes the connection on the database queue.
    void close();

    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }
    const std::string& directory() const { return directory_; }
    std::string filePath() const;
    void notify_access_changed() const;

private:
    struct KeptStatement {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };

    int db_open();
    sqlite3_stmt* statementFor(const char* sql, KeptStatement** kept);
    void doneWith(sqlite3_stmt* statement, KeptStatement* kept, bool closed);
    int evalHere(const char* sql, const BindBlock& bind, const StepBlock& step);
    int migrate(int version);
    int execStep(const char* sql);
    int recreateAfterWipe(int version);
    void closeHandle();
    void runWillShutdown() const;
    bool wipeDirectory() const;

    std::string directory_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
    Notifier accessChanged_;
    Notifier willShutdown_;
    platform::Clock::Duration willShutdownBound_{};
    // Owned by the database queue.
    sqlite3* db_ = nullptr;
    bool openFailed_ = false;
    uint64_t generation_ = 0; // counts closes, so a statement sees its connection go
    std::unordered_map<std::string, KeptStatement> statements_; // compiled on db_
};

} // namespace grantd
