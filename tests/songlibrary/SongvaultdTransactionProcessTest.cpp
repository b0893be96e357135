// Transactions through the running daemon: what each step answers and what the file holds.
#include "tests/songlibrary/SongvaultdProcessFixture.h"

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;

// Each test passes one flat list of words to steps(), which yields one line for each step that
// answers, and then reads the library with column() to see what really stayed. Transactions are
// called T1, T2 and so on in the order of their begins, counted anew for each call of steps(), so
// a begin added in the middle renames the later ones. The tests expect a table t with ten rows, n
// from 0 to 9.
class SongvaultdTransactionProcessTest : public SongvaultdProcessFixture {};

TEST_F(SongvaultdTransactionProcessTest, EveryOptionSetBeginsAndReadOnlyRefusesWrites) {
    // One transaction for each option from 0 to 3. Only the one with option 2 tries a write, and
    // the one with option 3 runs a query.
    Lines lines = steps(kAllowed, {"begin",  kLibrary, "0",
                                   "end",    "T1",     "rollback",
                                   "begin",  kLibrary, "1",
                                   "end",    "T2",     "rollback",
                                   "begin",  kLibrary, "2",
                                   "update", "T3",     "DELETE FROM t",
                                   "end",    "T3",     "rollback",
                                   "begin",  kLibrary, "3",
                                   "query",  "T4",     "SELECT count(*) FROM t",
                                   "end",    "T4",     "commit"});
    // Four begins, four ends, one update and one query. The checks below index these lines, so a
    // wrong count has to stop the test here.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "begin T1 ok");
    EXPECT_EQ(lines[2], "begin T2 ok");
    EXPECT_EQ(lines[4], "begin T3 ok");
    // Compared as a prefix, which leaves the database's own message open.
    EXPECT_EQ(lines[5].rfind("update error 300 Database Error: ", 0), 0u) << lines[5];
    EXPECT_EQ(lines[7], "begin T4 ok");
    EXPECT_EQ(lines[8], "query [[10]] ok");
    // The end of the third transaction is among these: a refused write does not keep its
    // transaction from ending normally.
    for (size_t i : {1, 3, 6, 9})
        EXPECT_EQ(lines[i], "end ok");
    EXPECT_EQ(column(kLibrary, "SELECT count(*) FROM t"), Lines{"10"});
}

TEST_F(SongvaultdTransactionProcessTest, CommittedWorkReachesTheFileAndRolledBackWorkDoesNot) {
    // The words after the SQL are bound to its question marks in order: "10" to n and "s:kept" to
    // title, where the s: marks text and is not stored. The query runs in the same transaction, so
    // it sees the row before the commit.
    Lines lines = steps(kAllowed, {"begin",
                                   kLibrary,
                                   "0",
                                   "update",
                                   "T1",
                                   "INSERT INTO t VALUES (?, ?)",
                                   "10",
                                   "s:kept",
                                   "query",
                                   "T1",
                                   "SELECT title FROM t WHERE n = ?",
                                   "10",
                                   "end",
                                   "T1",
                                   "commit",
                                   "begin",
                                   kLibrary,
                                   "0",
                                   "update",
                                   "T2",
                                   "DELETE FROM t WHERE n < 5",
                                   "end",
                                   "T2",
                                   "rollback"});
    EXPECT_EQ(lines, (Lines{"begin T1 ok", "update ok", "query [[\"kept\"]] ok", "end ok",
                            "begin T2 ok", "update ok", "end ok"}));
    // Ten rows and the one committed. Had the rolled-back DELETE of n < 5 reached the file, five
    // of them would be missing and the count would be 6.
    EXPECT_EQ(column(kLibrary, "SELECT count(*) FROM t"), Lines{"11"});
    EXPECT_EQ(column(kLibrary, "SELECT title FROM t WHERE n = 10"), Lines{"kept"});
}

// The second begin waits in the pool for the writer; the first transaction's query is
// answered meanwhile, and the second sees what the first committed.
TEST_F(SongvaultdTransactionProcessTest, ASecondWritingBeginWaitsForTheFirstWhileQueriesGoOn) {
    // "begin-async" goes on without an answer, and "pending" shows that T2 is still waiting. The
    // "await" must come after T1 has ended, because T2 cannot begin while T1 holds the writer.
    Lines lines = steps(kAllowed, {"begin",       kLibrary,
                                   "0",           "update",
                                   "T1",          "DELETE FROM t WHERE n > 0",
                                   "begin-async", kLibrary,
                                   "0",           "query",
                                   "T1",          "SELECT count(*) FROM t",
                                   "pending",     "T2",
                                   "end",         "T1",
                                   "commit",      "await",
                                   "T2",          "query",
                                   "T2",          "SELECT count(*) FROM t",
                                   "end",         "T2",
                                   "rollback"});
    // The first [[1]] is T1 reading its own uncommitted delete, which leaves only n = 0. The
    // second is T2 reading the same state after the commit. "begin T2 ok" comes after T1's "end
    // ok", not where the begin was asked for.
    EXPECT_EQ(lines, (Lines{"begin T1 ok", "update ok", "query [[1]] ok", "T2 pending", "end ok",
                            "begin T2 ok", "query [[1]] ok", "end ok"}));
}

// abs() of the smallest 64-bit integer overflows because it has no positive counterpart. That
// number is written as -9223372036854775807 - 1, since the digits 9223372036854775808 alone do not
// fit an integer.
TEST_F(SongvaultdTransactionProcessTest, RangesAndLimitsOfAQuery) {
    // Row 5 fails while it is stepped: an integer overflow.
    const std::string failsAtFive =
        "SELECT CASE WHEN n < 5 THEN n ELSE abs(-9223372036854775807 - 1) END FROM t ORDER BY n";
    // begin is an offset from 0 and count a number of rows: 2 and 3 give rows 2, 3 and 4, and a
    // count of 0 gives none rather than all. In the trailing-comment case, any text added to the
    // statement on the same line would become part of the comment. The row-error case expects the
    // three rows read before row 5 together with the error.
    const struct {
        const char* name;
        Lines query;
        std::string answer;
    } cases[] = {
        {"begin 2, count 3",
         {"SELECT n FROM t ORDER BY n", "@begin=2", "@count=3"},
         "[[2],[3],[4]] ok"},
        {"count 0", {"SELECT n FROM t ORDER BY n", "@count=0"}, "[] ok"},
        {"a statement that ends in a comment",
         {"SELECT n FROM t ORDER BY n -- last", "@begin=8"},
         "[[8],[9]] ok"},
        {"a begin that is not a number counts as absent",
         {"SELECT n FROM t ORDER BY n", "@begin=s:2", "@count=2"},
         "[[0],[1]] ok"},
        {"limit", {"SELECT n FROM t", "@limit-property=n", "@limit-value=3"}, "[[0],[1],[2]] ok"},
        {"a limit without a value counts as absent",
         {"SELECT n FROM t WHERE n > 7", "@limit-property=n"},
         "[[8],[9]] ok"},
        {"a row error inside the range",
         {failsAtFive, "@begin=2", "@count=5"},
         "[[2],[3],[4]] error 300 Database error while fetching rows: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs in a transaction of its own, called T1 again because each call of steps()
        // counts from the start.
        Lines args = {"begin", kLibrary, "2", "query", "T1"};
        args.insert(args.end(), c.query.begin(), c.query.end());
        args.insert(args.end(), {"end", "T1", "rollback"});
        Lines lines = steps(kAllowed, args);
        ASSERT_EQ(lines.size(), 3u);
        // A prefix comparison, since the row-error case ends in the database's own text.
        EXPECT_EQ(lines[1].rfind("query " + c.answer, 0), 0u) << lines[1];
    }
}

// Each answers its error and changes nothing.
TEST_F(SongvaultdTransactionProcessTest, BadRequestsAnswerTheirErrorsAndChangeNothing) {
    // "none" names no transaction, so the first two steps fail before any begin. The rest work on
    // T1 with a missing table, two values that cannot be bound, a missing column, and a second end
    // after the commit.
    Lines lines = steps(kAllowed, {"query",
                                   "none",
                                   "SELECT n FROM t",
                                   "update",
                                   "none",
                                   "DELETE FROM t",
                                   "begin",
                                   kLibrary,
                                   "0",
                                   "update",
                                   "T1",
                                   "INSERT INTO nowhere VALUES (1)",
                                   "update",
                                   "T1",
                                   "INSERT INTO t VALUES (?, 'x')",
                                   "[1]",
                                   "update",
                                   "T1",
                                   "INSERT INTO t VALUES (?, 'x')",
                                   "{}",
                                   "query",
                                   "T1",
                                   "SELECT nothing FROM t",
                                   "end",
                                   "T1",
                                   "commit",
                                   "end",
                                   "T1",
                                   "commit"});
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "query [] error 200 Attempted to execute query without a valid transaction "
                        "(transaction ID = (null)). You must be within an existing transaction "
                        "first before executing a query.");
    EXPECT_EQ(lines[1], "update error 200 Attempted to execute update without a valid transaction "
                        "(transaction ID = (null)). You must start a transaction first before "
                        "executing an update.");
    EXPECT_EQ(lines[2], "begin T1 ok");
    // The missing table, then the array and the dictionary given as values. All three are reported
    // as database errors, like a fault in the SQL itself.
    for (size_t i : {3, 4, 5})
        EXPECT_EQ(lines[i].rfind("update error 300 Database Error: ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[6].rfind("query [] error 300 Database Error: ", 0), 0u) << lines[6];
    // Four failed statements leave the transaction usable, and it still commits.
    EXPECT_EQ(lines[7], "end ok");
    // The first end removed T1, so the second finds no such transaction. The id printed in the
    // message is not compared, only the text on either side of it.
    EXPECT_EQ(lines[8].rfind("end error 200 A connection with the transaction ID ", 0), 0u)
        << lines[8];
    EXPECT_NE(lines[8].find(" could not be found."), std::string::npos) << lines[8];
    // The commit went through, but none of the failed inserts left a row, so the ten original rows
    // remain.
    EXPECT_EQ(column(kLibrary, "SELECT count(*) FROM t"), Lines{"10"});
}

} // namespace
} // namespace svdtest
