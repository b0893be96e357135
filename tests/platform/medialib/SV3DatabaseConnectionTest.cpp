/*
 * Drives one writer connection through nested transactions, commit blocks, bound parameters,
 * failing statements, row enumeration, statement reuse and file deletion, and checks what the
 * database holds afterwards. The fixture opens the connection and creates a one-column table t,
 * which tests fill through insert and read back, sorted, through values. Because the same
 * connection writes and reads, it also sees its own uncommitted rows, so the transaction tests
 * check separately that no level is left open. A test at the end needs no database: it checks
 * which SQLite result codes count as damage worth an exception.
 */
#include "platform/medialib/SV3DatabaseConnection.h"

#include "platform/medialib/SV3DatabaseException.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "tests/platform/medialib/MedialibTestSupport.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <vector>

using namespace platform;
using namespace platform::medialib;
using medialibtest::scalar;

namespace {

class SV3DatabaseConnectionTest : public medialibtest::LibraryFolder {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use c without checking
    // it for null.
    void SetUp() override {
        c = medialibtest::openWriter(libraryPath());
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->executeUpdate("CREATE TABLE t (v INTEGER)"));
    }
    // An ASSERT in a helper returns from the helper alone. After a failed insert the test is
    // marked as failed, but the calling test goes on with its next line.
    void insert(int v) {
        ASSERT_TRUE(c->executeUpdate("INSERT INTO t (v) VALUES (?)", {Value(v)}, nullptr))
            << c->sqliteError().description();
    }
    // The block never touches its stop argument, so the enumeration runs to the last row. ORDER BY
    // lets tests compare against a sorted list whatever order the rows went in.
    std::vector<int64_t> values() {
        std::vector<int64_t> out;
        auto result = c->executeQuery("SELECT v FROM t ORDER BY v");
        result->enumerateRowsWithBlock([&out](const SV3DatabaseRow& row, size_t, bool*) {
            out.push_back(row.int64ForColumn(0));
        });
        return out;
    }
    std::shared_ptr<SV3DatabaseConnection> c;
};

// Each case: a script of steps over the table t, and what t holds afterwards.
TEST_F(SV3DatabaseConnectionTest, NestedTransactionsKeepOrUnwindEachLevel) {
    enum Op { Push, Insert, Commit, Rollback, RootCommit, RootRollback };
    struct Step {
        Op op;
        // Read by Insert steps alone; the other operations leave it at 0.
        int value = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int64_t> expected;
    };
    // In the first case 1 goes in at the root and 2 in a savepoint. The rollback drops 2, 3 then
    // goes in at the root again, and the commit keeps {1, 3}. In the last case the third level's 3
    // is dropped, the middle commit hands 2 to the root, and the root commit keeps {1, 2}.
    const std::vector<Case> cases = {
        {"a rolled-back savepoint keeps the outer changes",
         {{Push}, {Insert, 1}, {Push}, {Insert, 2}, {Rollback}, {Insert, 3}, {Commit}},
         {1, 3}},
        {"a committed savepoint goes with a rolled-back root",
         {{Push}, {Insert, 1}, {Push}, {Insert, 2}, {Commit}, {Rollback}},
         {}},
        {"popping to the root unwinds every level and commits",
         {{Push}, {Insert, 1}, {Push}, {Insert, 2}, {Push}, {Insert, 3}, {RootCommit}},
         {1, 2, 3}},
        {"popping to the root unwinds every level and rolls back",
         {{Push}, {Insert, 1}, {Push}, {Insert, 2}, {Push}, {Insert, 3}, {RootRollback}},
         {}},
        {"an inner rollback below a committed middle level",
         {{Push},
          {Insert, 1},
          {Push},
          {Insert, 2},
          {Push},
          {Insert, 3},
          {Rollback},
          {Commit},
          {Commit}},
         {1, 2}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The cases share one table and one connection. This delete takes effect by itself because
        // the script before it has ended its root transaction; inside an open one it would become
        // part of that transaction.
        ASSERT_TRUE(c->executeUpdate("DELETE FROM t"));
        for (const auto& step : test.steps) {
            switch (step.op) {
            case Push:
                ASSERT_TRUE(c->pushTransaction()) << c->sqliteError().description();
                break;
            case Insert:
                insert(step.value);
                break;
            case Commit:
                ASSERT_TRUE(c->popTransactionAndCommit(true)) << c->sqliteError().description();
                break;
            case Rollback:
                ASSERT_TRUE(c->popTransactionAndCommit(false)) << c->sqliteError().description();
                break;
            case RootCommit:
                // One call ends however many levels are open; the scripts that use it have pushed
                // three.
                ASSERT_TRUE(c->popToRootTransactionAndCommit(true));
                break;
            case RootRollback:
                ASSERT_TRUE(c->popToRootTransactionAndCommit(false));
                break;
            }
        }
        // Checked besides the rows because values reads on the same connection: rows of a
        // transaction still open would look just like committed ones.
        EXPECT_FALSE(c->isInTransaction());
        EXPECT_EQ(values(), test.expected);
    }
}

// A block queued at any depth waits for its fate to be settled: it hears true once the root has
// committed, and false if the root or the savepoint it was queued in rolled back. The vector heard
// collects the answers in the order the blocks ran, so it shows both how often and in what order
// they were called.
TEST_F(SV3DatabaseConnectionTest, CommitBlocksRunOnceWithHowTheRootEnded) {
    struct Case {
        const char* name;
        std::function<void(SV3DatabaseConnection&, std::vector<bool>&)> run;
        std::vector<bool> heard;
    };
    auto enqueue = [](SV3DatabaseConnection& conn, std::vector<bool>& heard) {
        // The block keeps a reference to the vector, not a copy, so it has to run or be dropped
        // before the loop pass that owns the vector ends.
        conn.enqueueBlockForTransactionCommit(
            [&heard](bool committed) { heard.push_back(committed); });
    };
    const std::vector<Case> cases = {
        {"after the root commit",
         [&](SV3DatabaseConnection& conn, std::vector<bool>& heard) {
             conn.pushTransaction();
             conn.pushTransaction();
             enqueue(conn, heard);
             conn.popTransactionAndCommit(true);
             // Committing a savepoint settles nothing yet, since a rollback of the root would
             // still undo its changes.
             EXPECT_TRUE(heard.empty()) << "ran before the root ended";
             conn.popTransactionAndCommit(true);
         },
         {true}},
        {"after a root rollback",
         [&](SV3DatabaseConnection& conn, std::vector<bool>& heard) {
             conn.pushTransaction();
             enqueue(conn, heard);
             conn.popTransactionAndCommit(false);
         },
         {false}},
        {"a block of a rolled-back savepoint hears false though the root commits",
         [&](SV3DatabaseConnection& conn, std::vector<bool>& heard) {
             conn.pushTransaction();
             conn.pushTransaction();
             enqueue(conn, heard);
             conn.popTransactionAndCommit(false);
             // Queued after the savepoint is gone, so this block belongs to the root. The first
             // block answers false for its savepoint and this one true for the root, giving
             // {false, true}.
             enqueue(conn, heard);
             conn.popTransactionAndCommit(true);
         },
         {false, true}},
        {"popping to the root",
         [&](SV3DatabaseConnection& conn, std::vector<bool>& heard) {
             conn.pushTransaction();
             conn.pushTransaction();
             enqueue(conn, heard);
             conn.popToRootTransactionAndCommit(true);
         },
         {true}},
        {"a rollback at check-in",
         [&](SV3DatabaseConnection& conn, std::vector<bool>& heard) {
             conn.pushTransaction();
             enqueue(conn, heard);
             // With a transaction open the call answers true, and the queued block hears false
             // just as after an ordinary rollback.
             EXPECT_TRUE(conn.rollBackOpenTransaction());
         },
         {false}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<bool> heard;
        test.run(*c, heard);
        EXPECT_EQ(heard, test.heard);
        // A second transaction does not run them again.
        c->pushTransaction();
        c->popTransactionAndCommit(true);
        EXPECT_EQ(heard, test.heard);
    }
}

// A commit that SQLite refuses because of a constraint leaves its transaction open. The connection
// therefore has to roll back itself, tell the waiting blocks false and return false; otherwise
// later statements would still run inside the failed transaction.
TEST_F(SV3DatabaseConnectionTest, AFailedRootCommitRollsBackAndSaysSo) {
    ASSERT_TRUE(c->executeUpdate("CREATE TABLE parent (id INTEGER PRIMARY KEY); CREATE TABLE "
                                 "child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY "
                                 "DEFERRED); PRAGMA foreign_keys=ON;"));
    // Starts as true so that only a block that really ran with false can satisfy the check below.
    bool heard = true;
    ASSERT_TRUE(c->pushTransaction());
    c->enqueueBlockForTransactionCommit([&heard](bool committed) { heard = committed; });
    // No parent with id 7 exists, which goes unnoticed until the root commit checks the deferred
    // key.
    ASSERT_TRUE(c->executeUpdate("INSERT INTO child (p) VALUES (7)"));
    EXPECT_FALSE(c->popTransactionAndCommit(true));
    EXPECT_FALSE(heard);
    EXPECT_FALSE(c->isInTransaction());
    EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM child"), 0);
}

TEST_F(SV3DatabaseConnectionTest, OnlyBehaviourTypeThreeNests) {
    ASSERT_TRUE(c->pushTransactionUsingBehaviorType(SV3TransactionBehaviorImmediate));
    // A second immediate transaction is refused while one is open. The refusal leaves the depth at
    // 1, so there is no extra level to pop.
    EXPECT_FALSE(c->pushTransactionUsingBehaviorType(SV3TransactionBehaviorImmediate));
    EXPECT_EQ(c->transactionDepth(), 1u);
    EXPECT_TRUE(c->pushTransactionUsingBehaviorType(SV3TransactionBehaviorNestable));
    EXPECT_EQ(c->transactionDepth(), 2u);
    // Ends both open levels, the immediate root and the nested one.
    EXPECT_TRUE(c->popToRootTransactionAndCommit(true));
}

TEST_F(SV3DatabaseConnectionTest, PerformTransactionRollsBackWhenTheBlockSaysNoOrThrows) {
    // The insert itself succeeds; the false returned by the block is what undoes it, and it is
    // also what the call answers.
    EXPECT_FALSE(c->performTransactionWithBlock([&] {
        insert(1);
        return false;
    }));
    // The exception reaches the caller after the rollback. The return type is spelled out because
    // a lambda with no return statement would otherwise be deduced as void.
    EXPECT_THROW(c->performTransactionWithBlock([&]() -> bool {
        insert(2);
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    EXPECT_FALSE(c->isInTransaction());
    EXPECT_TRUE(c->performTransactionWithBlock([&] {
        insert(3);
        return true;
    }));
    // Rows 1 and 2 went with their rollbacks, and the third call shows that the connection can
    // still begin and commit.
    EXPECT_EQ(values(), std::vector<int64_t>{3});
}

TEST_F(SV3DatabaseConnectionTest, ParametersBindAsTheirTypesAndReadBackAsStored) {
    // The columns have no declared type, so SQLite applies no conversion and stores each value
    // with the type it was bound as.
    ASSERT_TRUE(c->executeUpdate("CREATE TABLE kinds (i, d, s, b, n)"));
    // The leading zero byte would cut the value short if it were handled as a C string, and 0xff
    // is not valid UTF-8, so the bytes survive only if bound and read as a blob with a length.
    const Data blob = {0, 1, 2, 0xff};
    ASSERT_TRUE(c->executeUpdate("INSERT INTO kinds VALUES (?, ?, ?, ?, ?)",
                                 {Value(static_cast<long long>(INT64_MIN)), Value(2.5),
                                  Value("naïve ' text"), Value(blob), Value()},
                                 nullptr));
    auto rows =
        c->executeQuery("SELECT i, d, s, b, n, typeof(n) FROM kinds")->arrayRepresentation();
    ASSERT_EQ(rows.size(), 1u);
    const Array& row = rows[0].asArray();
    EXPECT_EQ(row[0].asInt(), INT64_MIN);
    EXPECT_EQ(row[1].asDouble(), 2.5);
    EXPECT_EQ(row[2].asString(), "naïve ' text");
    EXPECT_EQ(row[3].asData(), blob);
    EXPECT_TRUE(row[4].isNull());
    // typeof is evaluated by SQLite, so it shows that a real NULL was stored, not merely something
    // that reads back as null.
    EXPECT_EQ(row[5].asString(), "null");
}

TEST_F(SV3DatabaseConnectionTest, FailuresAnswerFalseWithTheReason) {
    struct Case {
        const char* name;
        const char* sql;
        std::vector<Value> parameters;
    };
    // SQLite treats an unbound parameter as NULL and would run the second statement, so the
    // refusal for too few values has to come from the connection comparing the counts.
    const std::vector<Case> cases = {
        {"no such table", "INSERT INTO missing VALUES (1)", {}},
        {"too few parameters", "INSERT INTO t (v) VALUES (?)", {}},
        {"too many parameters", "INSERT INTO t (v) VALUES (1)", {Value(1)}},
        {"a constraint", "INSERT INTO t (v) VALUES (?)", {Value(1)}},
    };
    // The index and the existing row 1 make the last case collide. A NULL would not collide, since
    // a unique index accepts it.
    ASSERT_TRUE(c->executeUpdate("CREATE UNIQUE INDEX t_v ON t (v); INSERT INTO t VALUES (1)"));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Error error;
        EXPECT_FALSE(c->executeUpdate(test.sql, test.parameters, &error));
        EXPECT_EQ(error.domain(), SV3SQLiteErrorDomain);
        EXPECT_NE(error.code(), 0);
        // The connection keeps the failure as its last error, with the same code that the caller's
        // Error received.
        EXPECT_EQ(c->sqliteError().code(), error.code());
    }
    // A query that cannot be prepared gives a null result, which differs from a result that has no
    // rows.
    EXPECT_FALSE(c->executeQuery("SELECT nothing FROM nowhere"));
}

TEST_F(SV3DatabaseConnectionTest, TheLimitFormTakesTheFirstRowsByTheProperty) {
    for (int v : {5, 3, 9, 1, 7})
        insert(v);
    // The filter drops 1 and leaves 3, 5, 7 and 9. Ordering by v before applying the limit of 2
    // gives 3 and 5, although 5 was inserted first.
    auto rows =
        c->executeQuery("SELECT v FROM t WHERE v > ?", {Value(1)}, "v", 2)->arrayRepresentation();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].asArray()[0].asInt(), 3);
    EXPECT_EQ(rows[1].asArray()[0].asInt(), 5);
    // A property is a name, never SQL.
    EXPECT_FALSE(c->executeQuery("SELECT v FROM t", {}, "v; DROP TABLE t", 1));
    // All five rows are still there, so nothing after the semicolon was run.
    EXPECT_EQ(values().size(), 5u);
}

TEST_F(SV3DatabaseConnectionTest, EnumerationStopsWhenAskedAndARepeatStartsOver) {
    for (int v : {1, 2, 3})
        insert(v);
    auto result = c->executeQuery("SELECT v FROM t ORDER BY v");
    std::vector<size_t> indexes;
    // Indexes count from 0 and stop is looked at after the block returns, so the row that asks to
    // stop has already been delivered: indexes 0 and 1 are seen, and the third row is not.
    result->enumerateRowsWithBlock([&](const SV3DatabaseRow&, size_t index, bool* stop) {
        indexes.push_back(index);
        *stop = index == 1;
    });
    EXPECT_EQ(indexes, (std::vector<size_t>{0, 1}));
    // The earlier stop does not stick: reading the same result again begins at the first row and
    // yields all three.
    EXPECT_EQ(result->arrayRepresentation().size(), 3u);
    // The same text again while the first is alive is a statement of its own.
    auto again = c->executeQuery("SELECT v FROM t ORDER BY v");
    // Both results are alive here. Reading one to its end does not move the other, which a shared
    // statement would do.
    EXPECT_EQ(again->arrayRepresentation().size(), 3u);
    EXPECT_EQ(result->arrayRepresentation().size(), 3u);
}

// Statements are kept for their text. One handed out survives the cache filling up (which
// drops those kept) and the connection closing, and is done with only when it comes back.
TEST_F(SV3DatabaseConnectionTest, AStatementHandedOutOutlivesTheCacheAndTheConnection) {
    for (int v : {1, 2, 3})
        insert(v);
    auto held = c->executeQuery("SELECT v FROM t ORDER BY v");
    // Each number makes a different SQL text, so no pass can reuse the statement of an earlier one
    // and the cache keeps receiving new entries.
    for (int n = 0; n < 300; ++n)
        ASSERT_EQ(scalar(*c, "SELECT " + std::to_string(n) + " + 1"), n + 1);
    EXPECT_EQ(held->arrayRepresentation().size(), 3u);
    insert(4);
    EXPECT_EQ(values(), (std::vector<int64_t>{1, 2, 3, 4}));
    // The order is the point: held still owns its statement when the connection closes, and reset
    // then returns it to a connection that is already closed.
    c->close();
    held.reset();
}

TEST_F(SV3DatabaseConnectionTest, DeleteDatabaseRemovesTheFileAndItsSiblings) {
    insert(1);
    ASSERT_TRUE(c->deleteDatabase());
    EXPECT_TRUE(c->isClosed());
    // The siblings matter because SQLite looks for them by name: a leftover -wal would sit next to
    // any new database created at this path.
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_NE(::access((libraryPath() + suffix).c_str(), F_OK), 0) << suffix;
}

} // namespace

namespace {

// An extended SQLite code carries its primary code in the low byte. SQLITE_IOERR_SHORT_READ is
// 522, and 522 & 0xff is 10, SQLITE_IOERR, so it raises like the plain code.
// SQLITE_CONSTRAINT_UNIQUE is 2067, which reduces to 19, an ordinary refusal that is answered
// without an exception.
TEST(SV3DatabaseExceptionTest, DamageRaisesWhateverItsExtendedCodeAndNothingElseDoes) {
    struct Case {
        int code;
        bool raises;
    };
    const Case cases[] = {
        {SQLITE_CORRUPT, true},     {SQLITE_CORRUPT_INDEX, true},
        {SQLITE_IOERR, true},       {SQLITE_IOERR_SHORT_READ, true},
        {SQLITE_IOERR_FSYNC, true}, {SQLITE_NOTADB, true},
        {SQLITE_BUSY, false},       {SQLITE_CONSTRAINT_UNIQUE, false},
        {SQLITE_FULL, false},       {SQLITE_CANTOPEN, false},
        {SQLITE_ERROR, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SV3DatabaseException::raisesFor(c.code), c.raises) << sqlite3_errstr(c.code);
}

} // namespace
